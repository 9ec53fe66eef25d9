/*
 * Checks by counting pixels that the chat window under a dark theme keeps its transcript a white
 * page with dark text, while the member list follows the theme. The fixture swaps the style and
 * palette of the whole application and puts them back afterwards, so other tests in the run are
 * not affected. The test fills the transcript with three kinds of text, grabs the widgets and
 * looks for each colour.
 */
#include "form/Bridge.h"
#include "form/Replies.h"
#include "support/World.h"
#include "widgets/clientwindow/ClientWindow.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QListWidget>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

namespace {

/** The Fusion style with a dark scheme, as a desktop with a dark theme gives it; undone at the end. */
class DarkDesktop : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The name is kept and not the pointer, because setStyle deletes the style it replaces;
    // TearDown makes a new one from the name.
    m_style = QApplication::style()->name();
    m_palette = QApplication::palette();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(0x19, 0x19, 0x19));
    dark.setColor(QPalette::AlternateBase, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::Link, QColor(0x2A, 0x82, 0xDA));
    QApplication::setPalette(dark);
  }
  void TearDown() override
  {
    QApplication::setStyle(QStyleFactory::create(m_style));
    QApplication::setPalette(m_palette);
  }

  /** How many pixels of each colour the widget shows. */
  static std::map<QRgb, int> Colours(QWidget& widget)
  {
    const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, int> counts;
    // The mask drops the alpha byte, so keys have the form 0xRRGGBB and a colour compared with
    // them must be masked too.
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        ++counts[image.pixel(x, y) & 0xFFFFFF];
    return counts;
  }
  // The counts must not be empty, as the result of max_element is dereferenced unchecked.
  static QRgb MostOf(const std::map<QRgb, int>& counts)
  {
    return std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  }
  /** The pixels of `colour`, give or take the smoothing of the glyphs' edges. */
  static int Near(const std::map<QRgb, int>& counts, QColor colour)
  {
    // The differences of the three channels are added up and must stay below 40. For black,
    // 0x0C0C0C counts with 36 and 0x101010 does not with 48.
    int near = 0;
    for (const auto& [rgb, count] : counts) {
      const QColor c(rgb);
      if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) <
          40)
        near += count;
    }
    return near;
  }

private:
  QString m_style;
  QPalette m_palette;
};

TEST_F(DarkDesktop, TheTranscriptIsALightPageAndTheRestOfTheWindowFollowsTheTheme)
{
  World world;
  clientwindow::ClientWindow window(world.client, &world.room);
  window.resize(640, 400);
  window.show();
  ChatSend(ReplyPrefix + QStringLiteral("now playing \u203A abba [03:35]"));
  world.Member(QStringLiteral("Alice"), QStringLiteral("a line in the default colour"));
  SetText(world.client.Transcript(), QStringLiteral("1. abba\r2. abba live\r"));
  QCoreApplication::processEvents();

  auto* transcript = window.findChild<QTextBrowser*>(QStringLiteral("transcript"));
  auto* members = window.findChild<QListWidget*>(QStringLiteral("members"));
  ASSERT_TRUE(transcript && members);
  // The viewport is grabbed without the frame and scroll bars, whose themed colours would
  // otherwise be counted with the page.
  const std::map<QRgb, int> page = Colours(*transcript->viewport());
  // A page that followed the palette would be mostly 0x191919, the Base colour set above.
  EXPECT_EQ(MostOf(page), QColor(Qt::white).rgb() & 0xFFFFFF) << "the page is white";
  // The three text colours lie at least 128 apart by the measure of Near, so no pixel can count
  // for two of them.
  EXPECT_GT(Near(page, QColor(0x10, 0x60, 0x90)), 20) << "the reply in its own colour";
  EXPECT_GT(Near(page, QColor(0x60, 0x60, 0x60)), 20) << "the listing in its own colour";
  EXPECT_GT(Near(page, Qt::black), 20) << "the default text dark on the page";

  EXPECT_EQ(MostOf(Colours(*members)), QColor(0x19, 0x19, 0x19).rgb() & 0xFFFFFF) << "the member list is themed";
}

} // namespace
