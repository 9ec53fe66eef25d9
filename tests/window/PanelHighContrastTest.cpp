/*
 * Measures how readable the panel's captions are under different GTK themes, from the pixels it
 * really draws. Each case grabs the panel twice from one loaded World, first with GTK_THEME unset
 * and then with the case's theme, and CaptionContrast works out a figure for each label. High
 * contrast themes must bring every caption to 4.5 to 1 and change the picture; the others must
 * leave it identical to the pixel.
 */
#include "support/Contrast.h"
#include "support/World.h"
#include "widgets/panel/Panel.h"
#include "widgets/panel/PanelLabel.h"

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>

namespace {

/**
 * How well a label's caption stands out, as a person reads it off the screen: for each pixel of
 * the glyphs' cores (those nearest the caption's own colour: a small glyph's smoothed strokes may
 * nowhere reach it), the strongest contrast with a pixel within two pixels of it (what lies behind
 * the glyph there); the weakest of these. Null for a label that shows nothing.
 */
std::optional<double> CaptionContrast(const QImage& panel, const PanelLabel& label)
{
  const QRect area = label.geometry() & panel.rect();
  if (area.isEmpty())
    return std::nullopt;
  // 21 is the highest contrast ratio there can be, black on white, so the first pixel can only
  // lower it.
  double nearest = 21.0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      nearest = std::min(nearest, contrast::Ratio(panel.pixelColor(x, y), label.Colour()));
  std::optional<double> weakest;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor ink = panel.pixelColor(x, y);
      // Skips pixels that are not glyph core. With an exact match nearest is 1.0 and the limit
      // 1.1; if smoothing leaves the best pixel at 3.0, the limit is 3.15. The nearest pixel
      // itself passes, so a label with an area gets a result.
      if (contrast::Ratio(ink, label.Colour()) > std::max(1.1, nearest * 1.05))
        continue;
      double strongest = 1.0;
      // The search may go outside the label but not outside the picture, so a glyph at the label's
      // edge is still compared with what lies around it.
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
          if (panel.rect().contains(x + dx, y + dy))
            strongest = std::max(strongest, contrast::Ratio(ink, panel.pixelColor(x + dx, y + dy)));
      weakest = std::min(weakest.value_or(strongest), strongest);
    }
  return weakest;
}

/** GTK_THEME as a case asks for it, restored at the end. */
class ThemeVariable {
public:
  explicit ThemeVariable(const char* theme)
  {
    // Copied into a string at once, as the pointer from getenv may not survive the change below.
    // It stays empty if the variable was unset, which the destructor needs to know.
    if (const char* before = std::getenv("GTK_THEME"))
      m_before = before;
    if (theme != nullptr)
      qputenv("GTK_THEME", theme);
    else
      qunsetenv("GTK_THEME");
  }
  ~ThemeVariable()
  {
    if (m_before)
      qputenv("GTK_THEME", m_before->c_str());
    else
      qunsetenv("GTK_THEME");
  }
  ThemeVariable(const ThemeVariable&) = delete;
  ThemeVariable& operator=(const ThemeVariable&) = delete;

private:
  std::optional<std::string> m_before;
};

struct ThemeCase {
  const char* name;
  const char* gtkTheme;
  bool highContrast;
};

void PrintTo(const ThemeCase& c, std::ostream* os) { *os << c.name; }

class PanelTheme : public ::testing::TestWithParam<ThemeCase> {};

/** The panel of a loaded tunzel as it draws itself under GTK_THEME=`gtkTheme` (null: unset). */
QImage PanelUnder(const char* gtkTheme, World& world, const std::function<void(const Panel&, const QImage&)>& look)
{
  // Set before the panel is built and, being declared first, restored after the panel is gone, so
  // the panel lives wholly under one theme.
  ThemeVariable theme(gtkTheme);
  Panel panel(world.form, world.desktop);
  EXPECT_TRUE(panel.isVisible());
  QCoreApplication::processEvents();
  // Both pictures get the same format without alpha, so comparing them compares colours alone.
  const QImage image = panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Called while the panel still exists, because the callback looks up its labels.
  look(panel, image);
  return image;
}

constexpr std::array<const char*, 5> kCaptions{"Label1", "Label2", "Label3", "Label4", "Label7"};

TEST_P(PanelTheme, UnderAHighContrastThemeEveryCaptionStandsOutAtFourAndAHalfToOne)
{
  const ThemeCase& c = GetParam();
  World world;
  ASSERT_TRUE(world.Load());
  std::map<std::string, double> byDefault;
  const QImage plain = PanelUnder(nullptr, world, [&](const Panel& panel, const QImage& image) {
    for (const char* name : kCaptions)
      if (const auto* label = panel.findChild<PanelLabel*>(QString::fromLatin1(name)))
        byDefault[name] = CaptionContrast(image, *label).value_or(0);
  });
  const QImage themed = PanelUnder(c.gtkTheme, world, [&](const Panel& panel, const QImage& image) {
    std::printf("%-8s %-10s %12s %12s\n", "label", "caption", "by default", c.gtkTheme);
    for (const char* name : kCaptions) {
      const auto* label = panel.findChild<PanelLabel*>(QString::fromLatin1(name));
      // Leaves only this callback; PanelUnder still returns its picture and the comparison at the
      // end is made.
      ASSERT_NE(label, nullptr) << name;
      const std::optional<double> measured = CaptionContrast(image, *label);
      ASSERT_TRUE(measured.has_value()) << name << " is not on the panel";
      std::printf("%-8s %-10s %12.2f %12.2f\n", name, qPrintable(label->Caption().left(10)), byDefault[name],
                  *measured);
      // For ordinary themes the figures are printed but not judged.
      if (c.highContrast) {
        EXPECT_GE(*measured, 4.5) << name;
      }
    }
  });
  if (c.highContrast)
    EXPECT_NE(themed, plain) << "the captions have grounds of their own";
  else
    EXPECT_EQ(themed, plain) << "the face is the panel's own: another theme leaves it exactly as it is";
}

INSTANTIATE_TEST_SUITE_P(Themes, PanelTheme,
                         ::testing::Values(ThemeCase{"Adwaita", "Adwaita", false},
                                           ThemeCase{"AdwaitaDark", "Adwaita:dark", false},
                                           ThemeCase{"HighContrast", "HighContrast", true},
                                           ThemeCase{"HighContrastInverse", "HighContrastInverse", true}),
                         [](const ::testing::TestParamInfo<ThemeCase>& p) { return std::string(p.param.name); });

} // namespace
