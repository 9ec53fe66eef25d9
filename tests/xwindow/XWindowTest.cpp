// tunzel's panel on a real X desktop (Xvfb with openbox), driven by xdotool as a person's mouse.

#include "Tunzel.h"
#include "XDesktop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>

namespace {

constexpr double kTimeout = 60.0;
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kLightGrey = qRgb(192, 192, 192);
// Places on the panel, in its pixels.
const QPoint kOnTitle(60, 12);
const QPoint kOnE(162, 12);
const QPoint kOnComs(140, 109);
const QPoint kOnFace(20, 110);
const QRect kTitleText(23, 6, 139, 13);
const QRect kEText(158, 6, 9, 13);

std::string Coordinate(int value) { return std::to_string(value); }

/** A desktop with tunzel on it, its panel shown. */
class XWindow : public ::testing::Test {
protected:
  void SetUp() override
  {
    const std::vector<std::string> missing = XDesktop::MissingTools();
    if (!missing.empty()) {
      std::string list;
      for (const std::string& tool : missing)
        list += " " + tool;
      GTEST_SKIP() << "the real-window tests need" << list << " (scripts/setup installs them)";
    }
    desktop = std::make_unique<XDesktop>();
    ASSERT_EQ(desktop->Error(), "");
    tunzel = std::make_unique<Tunzel>(*desktop, "tunzel");
    ASSERT_TRUE(tunzel->Program().Started());
    panel = desktop->WaitForWindow("^tunzel$");
    ASSERT_NE(panel, 0u) << "no panel came; tunzel said: " << tunzel->Errors();
    ASSERT_TRUE(tunzel->WaitForOutput("load [")) << tunzel->Errors();
    ASSERT_TRUE(WaitUntil(kTimeout, [&] { return Panel().size() == QSize(176, 121); })) << "panel at " << Describe(Panel());
  }

  void TearDown() override
  {
    if (tunzel && HasFailure())
      std::fprintf(stderr, "tunzel's room:\n%s\ntunzel's errors:\n%s\n", tunzel->Output().c_str(),
                   tunzel->Errors().c_str());
  }

  QRect Panel() const { return desktop->Geometry(panel); }
  static std::string Describe(const QRect& r)
  {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
  }

  /** Moves the pointer over the panel's pixel `at`. */
  void PointAt(QPoint at) const
  {
    const QPoint screen = Panel().topLeft() + at;
    desktop->Pointer({"mousemove", Coordinate(screen.x()), Coordinate(screen.y())});
  }
  void MoveTo(int x, int y) const { desktop->Pointer({"mousemove", Coordinate(x), Coordinate(y)}); }
  bool PanelAt(QPoint place) const
  {
    return WaitUntil(kTimeout, [&] { return Panel().topLeft() == place; });
  }

  /** Starts another program's window and returns its id once it shows. */
  unsigned long OtherProgram(const std::string& geometry)
  {
    other = std::make_unique<Process>(
        std::vector<std::string>{"xmessage", "-geometry", geometry, "-title", "another program", "another program"},
        desktop->Environment(), "", "");
    return desktop->WaitForWindow("^another program$");
  }

  enum class Colour { White, LightGrey, Neither };

  /** The colour that the title and the "e" are drawn in now, read off the screen. */
  Colour TitleColour() const
  {
    const QImage screen = desktop->Screenshot();
    const QPoint origin = Panel().topLeft();
    if (screen.isNull() || !screen.rect().contains(QRect(origin, QSize(176, 121))))
      return Colour::Neither;
    std::optional<Colour> found;
    for (const QRect& text : {kTitleText, kEText}) {
      int white = 0;
      int grey = 0;
      for (int y = text.top(); y <= text.bottom(); ++y)
        for (int x = text.left(); x <= text.right(); ++x) {
          const QRgb pixel = screen.pixel(origin + QPoint(x, y));
          white += pixel == kWhite;
          grey += pixel == kLightGrey;
        }
      const Colour colour = white > 0 && grey == 0 ? Colour::White : grey > 0 && white == 0 ? Colour::LightGrey : Colour::Neither;
      if (found && *found != colour)
        return Colour::Neither;
      found = colour;
    }
    return *found;
  }
  bool TitleBecomes(Colour colour) const
  {
    return WaitUntil(kTimeout, [&] { return TitleColour() == colour; });
  }

  std::unique_ptr<XDesktop> desktop;
  std::unique_ptr<Tunzel> tunzel;
  std::unique_ptr<Process> other;
  unsigned long panel = 0;
};

TEST_F(XWindow, ThePanelStaysAboveAnotherWindowThatIsRaised)
{
  const QRect place = Panel();
  const unsigned long window = OtherProgram("400x300+" + Coordinate(place.x() - 100) + "+" + Coordinate(place.y() - 80));
  ASSERT_NE(window, 0u);
  desktop->X({"xdotool", "windowactivate", "--sync", Coordinate(static_cast<int>(window))});
  desktop->X({"xdotool", "windowraise", Coordinate(static_cast<int>(window))});
  ASSERT_TRUE(WaitUntil(kTimeout, [&] { return desktop->ActiveWindow() == window; }));

  const std::vector<unsigned long> stacking = desktop->Stacking();
  const auto at = [&](unsigned long id) { return std::find(stacking.begin(), stacking.end(), id) - stacking.begin(); };
  ASSERT_LT(at(window), static_cast<long>(stacking.size()));
  EXPECT_GT(at(panel), at(window)) << "the panel is stacked above the raised window";
  const QImage screen = desktop->Screenshot();
  ASSERT_FALSE(screen.isNull());
  EXPECT_EQ(screen.pixel(place.topLeft() + kOnFace), kLightGrey) << "the panel's face shows over the other window";
}

struct Drop {
  const char* name;
  int left;    // where the cursor leaves the panel's left edge, in pixels
  int snapped; // where it ends
};

void PrintTo(const Drop& drop, std::ostream* os) { *os << drop.name; }

class XWindowDrag : public XWindow, public ::testing::WithParamInterface<Drop> {};

TEST_P(XWindowDrag, DraggingTheTitleMovesThePanelWithTheCursorAndSnapsNearTheEdge)
{
  const Drop& drop = GetParam();
  const QRect start = Panel();
  PointAt(kOnTitle);
  desktop->Pointer({"mousedown", "1"});
  MoveTo(start.x() + kOnTitle.x() + 40, start.y() + kOnTitle.y() + 30);
  ASSERT_TRUE(PanelAt(start.topLeft() + QPoint(40, 30))) << "the panel follows the cursor; it is at " << Describe(Panel());
  MoveTo(drop.left + kOnTitle.x(), 300 + kOnTitle.y());
  ASSERT_TRUE(PanelAt(QPoint(drop.left, 300))) << "it is at " << Describe(Panel());
  desktop->Pointer({"mouseup", "1"});
  EXPECT_TRUE(PanelAt(QPoint(drop.snapped, 300))) << "it is at " << Describe(Panel());
}

// 24 pixels are 360 twips, within the 375 twips that snap; 25 pixels are 375 twips.
INSTANTIATE_TEST_SUITE_P(Drops, XWindowDrag,
                         ::testing::Values(Drop{"Within374TwipsSnaps", 24, 0}, Drop{"At375TwipsStays", 25, 25}),
                         [](const ::testing::TestParamInfo<Drop>& p) { return std::string(p.param.name); });

TEST_F(XWindow, ARightButtonDragOnTheTitleDoesNotMoveThePanel)
{
  const QRect start = Panel();
  PointAt(kOnTitle);
  desktop->Pointer({"mousedown", "3"});
  MoveTo(start.x() + 200, start.y() + 150);
  MoveTo(start.x() + 260, start.y() + 190);
  desktop->Pointer({"mouseup", "3"});
  // A click on "&coms" after it shows when tunzel has handled everything before.
  PointAt(kOnComs);
  desktop->Pointer({"click", "1"});
  ASSERT_TRUE(tunzel->WaitForOutput("viewing commands"));
  EXPECT_EQ(Panel().topLeft(), start.topLeft()) << "it is at " << Describe(Panel());
}

TEST_F(XWindow, TheTitleIsLightGreyWhileAnotherProgramIsActiveAndWhiteAgainOnAClick)
{
  const unsigned long window = OtherProgram("300x120+20+20");
  ASSERT_NE(window, 0u);
  desktop->Pointer({"mousemove", "--window", Coordinate(static_cast<int>(window)), "20", "15", "click", "1"});
  ASSERT_TRUE(WaitUntil(kTimeout, [&] { return desktop->ActiveWindow() == window; }));
  EXPECT_TRUE(TitleBecomes(Colour::LightGrey));

  PointAt(kOnFace);
  desktop->Pointer({"click", "1"});
  ASSERT_TRUE(WaitUntil(kTimeout, [&] { return desktop->ActiveWindow() == panel; }));
  EXPECT_TRUE(TitleBecomes(Colour::White));
}

TEST_F(XWindow, PressingEAndReleasingAnywhereClosesTheProgram)
{
  PointAt(kOnE);
  desktop->Pointer({"mousedown", "1"});
  const QRect place = Panel();
  MoveTo(place.x() + 80, place.bottom() + 150);
  desktop->Pointer({"mouseup", "1"});
  EXPECT_EQ(tunzel->Program().WaitForExit(kTimeout), std::optional<int>(0));
  const std::string room = tunzel->Output();
  EXPECT_NE(room.find("unload ["), std::string::npos) << room;
  EXPECT_LT(room.find("load ["), room.find("unload [")) << room;
}

TEST_F(XWindow, SigtermPostsTheUnloadLineAndEndsTheProgram)
{
  tunzel->Program().Signal(SIGTERM);
  EXPECT_EQ(tunzel->Program().WaitForExit(kTimeout), std::optional<int>(0));
  EXPECT_NE(tunzel->Output().find("unload ["), std::string::npos) << tunzel->Output();
}

TEST_F(XWindow, ASecondInstanceEndsSilently)
{
  Tunzel second(*desktop, "second", tunzel->RuntimeDir());
  EXPECT_EQ(second.Program().WaitForExit(kTimeout), std::optional<int>(0));
  EXPECT_EQ(second.Output(), "") << "nothing is posted";
  EXPECT_EQ(desktop->X({"xdotool", "search", "--onlyvisible", "--name", "^tunzel$"}).output,
            std::to_string(panel) + "\n")
      << "no second panel";
  EXPECT_EQ(tunzel->Program().ExitCode(), std::nullopt) << "the first runs on";
}

} // namespace
