// tunzel's panel on a real X desktop (Xvfb with openbox), driven by xdotool as a person's mouse.

#include "FakeTray.h"
#include "irc/IrcServer.h"
#include "irc/RawIrcClient.h"
#include "support/FullFileSystem.h"
#include "support/QtApplication.h"
#include "system/events/QtEventLoop.h"
#include "Tunzel.h"
#include "XDesktop.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <pwd.h>
#include <unistd.h>

namespace {

constexpr double kTimeout = 60.0;
// More dark pixels than this in a bar are letters: a few words have hundreds.
constexpr int kLetterPixels = 20;
const QRgb kLightGrey = qRgb(192, 192, 192);
// Places on the panel, in its pixels.
const QPoint kOnTitle(60, 12);
const QPoint kOnE(162, 12);
const QPoint kOnComs(140, 109);
const QPoint kOnFiles(110, 109);
const QPoint kOnOk(162, 109);
const QPoint kOnFile(40, 36);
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
    desktop = std::make_unique<XDesktop>(Screen());
    ASSERT_EQ(desktop->Error(), "");
    BeforeStart();
    tunzel = std::make_unique<Tunzel>(*desktop, "tunzel", Setup());
    ASSERT_TRUE(tunzel->Program().Started());
    panel = desktop->WaitForWindow("^tunzel$");
    ASSERT_NE(panel, 0u) << "no panel came; tunzel said: " << tunzel->Errors();
    chat = desktop->WaitForWindow("^Chat");
    ASSERT_NE(chat, 0u) << "no chat window came; tunzel said: " << tunzel->Errors();
    ASSERT_TRUE(tunzel->WaitForOutput("load [")) << tunzel->Errors();
    ASSERT_TRUE(WaitUntil(kTimeout, [&] { return Panel().size() == QSize(176, 121); }))
        << "panel at " << Describe(Panel());
  }

  virtual QSize Screen() const { return {1024, 768}; }
  virtual TunzelSetup Setup() const { return {}; }
  virtual void BeforeStart() {}

  /** Types `line` on the keyboard, wherever the focus is, and presses Enter. */
  void TypeLine(const std::string& line) const
  {
    desktop->X({"xdotool", "type", "--delay", "20", line});
    desktop->X({"xdotool", "key", "Return"});
  }
  bool ChatActive() const
  {
    return WaitUntil(kTimeout, [&] { return desktop->ActiveWindow() == chat; });
  }
  /** How often the room has shown `text` so far. */
  std::size_t Count(const std::string& text) const
  {
    const std::string room = tunzel->Output();
    std::size_t n = 0;
    for (std::size_t at = room.find(text); at != std::string::npos; at = room.find(text, at + 1))
      ++n;
    return n;
  }
  std::string Id(unsigned long window) const { return std::to_string(window); }

  void TearDown() override
  {
    if (tunzel && HasFailure())
      std::fprintf(stderr, "tunzel's room:\n%s\ntunzel's errors:\n%s\n", tunzel->Output().c_str(),
                   tunzel->Errors().c_str());
    // Where the keyboard went: the window manager's active window and the server's input focus.
    if (desktop && desktop->Error().empty() && HasFailure())
      std::fprintf(stderr, "the panel %lu, the chat window %lu; active: %lu; keyboard focus: %s\n", panel, chat,
                   desktop->ActiveWindow(), desktop->X({"xdotool", "getwindowfocus"}).output.c_str());
  }

  QRect Panel() const { return desktop->Geometry(panel); }

  /** The part `part` of the chat window as it shows now, `part` in the window's pixels. */
  QImage ChatShot(const QRect& part) const
  {
    const QRect place = desktop->Geometry(chat);
    return desktop->Screenshot().copy(part.translated(place.topLeft()));
  }
  /** The left half of the chat window's status bar, where its messages and what plays show. */
  QRect StatusBar() const
  {
    const QRect place = desktop->Geometry(chat);
    return {4, place.height() - 21, place.width() / 2, 15};
  }
  /** How many pixels of `image` are dark, as letters are on the light grey of a bar. */
  static int DarkPixels(const QImage& image)
  {
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb pixel = image.pixel(x, y);
        if (std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) < 128)
          ++dark;
      }
    return dark;
  }
  /** Whether the status bar comes to show text (or, with `shown` false, to show none). */
  bool StatusBarShows(bool shown) const
  {
    return WaitUntil(kTimeout, [&] { return (DarkPixels(ChatShot(StatusBar())) > kLetterPixels) == shown; });
  }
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

  /**
   * With a button held on the panel's pixel `grip`, begins the drag and returns the offset from the
   * panel's corner to the pointer that the drag keeps (the pointer is left at `pointer`); nothing
   * when the panel never follows. Whoever drags (tunzel, or the window manager) takes that offset
   * where the pointer is when it handles the press, which on a loaded machine may be after the
   * pointer's next move already. So the pointer moves a step at a time until the panel follows, and
   * the offset is read off where the panel came to rest: the grip plus one of the steps so far.
   */
  std::optional<QPoint> BeginDrag(QPoint grip, QPoint& pointer) const
  {
    const QPoint start = Panel().topLeft();
    const QPoint step(2, 1);
    pointer = start + grip;
    int steps = 0;
    bool follows = false;
    while (!follows && steps < 20) {
      pointer += step;
      ++steps;
      MoveTo(pointer.x(), pointer.y());
      follows = WaitUntil(1.0, [&] { return Panel().topLeft() != start; });
    }
    if (!follows)
      return std::nullopt;
    std::optional<QPoint> offset;
    WaitUntil(kTimeout, [&] {
      const QPoint seen = pointer - Panel().topLeft();
      for (int k = 0; k <= steps; ++k)
        if (seen == grip + k * step)
          offset = seen;
      return offset.has_value();
    });
    return offset;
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
      // The letters are smoothed, so few of their pixels are wholly covered; the brightest tells
      // the colour they are drawn in, as the strip under them is darker than either: light grey
      // letters have no pixel brighter than 192, white ones have some well above it.
      int brightest = 0;
      for (int y = text.top(); y <= text.bottom(); ++y)
        for (int x = text.left(); x <= text.right(); ++x) {
          const QRgb pixel = screen.pixel(origin + QPoint(x, y));
          brightest = std::max(brightest, std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)}));
        }
      const Colour colour = brightest > 200                        ? Colour::White
                            : brightest >= 150 && brightest <= 195 ? Colour::LightGrey
                                                                   : Colour::Neither;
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
  unsigned long chat = 0;
};

TEST_F(XWindow, ThePanelStaysAboveAnotherWindowThatIsRaised)
{
  const QRect place = Panel();
  const unsigned long window =
      OtherProgram("400x300+" + Coordinate(place.x() - 100) + "+" + Coordinate(place.y() - 80));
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
  QPoint pointer;
  const std::optional<QPoint> grip = BeginDrag(kOnTitle, pointer);
  ASSERT_TRUE(grip) << "the panel does not follow the cursor; it is at " << Describe(Panel());
  const QPoint offset = *grip;
  MoveTo(pointer.x() + 40, pointer.y() + 30);
  ASSERT_TRUE(PanelAt(pointer + QPoint(40, 30) - offset))
      << "the panel follows the cursor from " << Describe(start) << "; it is at " << Describe(Panel());
  MoveTo(drop.left + offset.x(), 300 + offset.y());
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

TEST_F(XWindow, TheTitleIsLightGreyWhileAnotherProgramIsActiveAndWhiteAgainOnAClickOnTunzel)
{
  const unsigned long window = OtherProgram("300x120+20+20");
  ASSERT_NE(window, 0u);
  desktop->Pointer({"mousemove", "--window", Coordinate(static_cast<int>(window)), "20", "15", "click", "1"});
  ASSERT_TRUE(WaitUntil(kTimeout, [&] { return desktop->ActiveWindow() == window; }));
  EXPECT_TRUE(TitleBecomes(Colour::LightGrey));

  // A click on the panel leaves the focus where it was, as a tool window's does.
  PointAt(kOnFace);
  desktop->Pointer({"click", "1"});
  PointAt(kOnComs);
  desktop->Pointer({"click", "1"});
  ASSERT_TRUE(tunzel->WaitForOutput("viewing commands"));
  EXPECT_EQ(desktop->ActiveWindow(), window);

  desktop->Pointer({"mousemove", "--window", Id(chat), "200", "120", "click", "1"});
  ASSERT_TRUE(ChatActive());
  EXPECT_TRUE(TitleBecomes(Colour::White));
}

TEST_F(XWindow, TheSmallLettersKeepTheirDots)
{
  // Somewhere in the title ("... viewing mp3s") a column of an "i": a dot of a few pixels, a gap,
  // and its stem; no other letter there has a column like it. The letters are white or light grey
  // on the title's blue.
  const QRect& title = kTitleText;
  const auto ink = [](QRgb pixel) { return std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)}) > 150; };
  const auto dotted = [&](const QImage& shown, int x) {
    std::vector<int> runs; // the heights of the runs of ink down the column
    bool inRun = false;
    for (int y = title.top(); y <= title.bottom(); ++y) {
      const bool on = ink(shown.pixel(x, y));
      if (on && !inRun)
        runs.push_back(0);
      if (on)
        ++runs.back();
      inRun = on;
    }
    return runs.size() == 2 && runs[0] <= 3 && runs[1] >= 4;
  };
  EXPECT_TRUE(WaitUntil(kTimeout, [&] {
    const QImage shown = desktop->Screenshot().copy(QRect(Panel().topLeft(), QSize(176, 121)));
    if (shown.size() != QSize(176, 121))
      return false;
    for (int x = title.left(); x <= title.right(); ++x)
      if (dotted(shown, x))
        return true;
    return false;
  }));
}

TEST_F(XWindow, TheListsScrollBarIsAGreyHandleInALighterGroove)
{
  ASSERT_TRUE(ChatActive());
  TypeLine(".coms"); // 29 lines: the list scrolls, and stands at its top
  ASSERT_TRUE(tunzel->WaitForOutput("viewing commands"));
  // Down the scroll bar's middle, in the panel's pixels: the handle right under the up arrow, the
  // groove right above the down arrow; each measured over 3 x 3 pixels.
  constexpr int kBarX = 162;
  constexpr int kOnHandle = 45;
  constexpr int kOnGroove = 80;
  const auto lightness = [](const QImage& shown, int y) {
    int sum = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        sum += qGray(shown.pixel(kBarX + dx, y + dy));
    return sum / 9;
  };
  int handle = 0;
  int groove = 0;
  EXPECT_TRUE(WaitUntil(kTimeout,
                        [&] {
                          const QImage shown = desktop->Screenshot().copy(QRect(Panel().topLeft(), QSize(176, 121)));
                          if (shown.size() != QSize(176, 121))
                            return false;
                          handle = lightness(shown, kOnHandle);
                          groove = lightness(shown, kOnGroove);
                          return handle < 230 && groove > handle + 10;
                        }))
      << "handle " << handle << ", groove " << groove;
}

TEST_F(XWindow, TypingRightAfterTheStartReachesTheRoom)
{
  ASSERT_TRUE(ChatActive()) << "the chat window is the active one at the start";
  TypeLine(".count");
  EXPECT_TRUE(tunzel->WaitForOutput("total mp3s \xE2\x80\xBA 3"));
}

/** How the person brings the chat window back to the front. */
enum class Activation { TitleBar, AltTab, ClickInTheTranscript, ClickInTheMemberList };

void PrintTo(Activation way, std::ostream* os)
{
  static const char* const names[] = {"TitleBar", "AltTab", "ClickInTheTranscript", "ClickInTheMemberList"};
  *os << names[static_cast<int>(way)];
}

class XWindowActivation : public XWindow, public ::testing::WithParamInterface<Activation> {};

TEST_P(XWindowActivation, TypingReachesTheRoomAfterTheChatWindowIsActiveAgain)
{
  const unsigned long window = OtherProgram("300x120+600+600");
  ASSERT_NE(window, 0u);
  desktop->X({"xdotool", "windowactivate", "--sync", Id(window)});
  ASSERT_TRUE(WaitUntil(kTimeout, [&] { return desktop->ActiveWindow() == window; }));
  const QRect place = desktop->Geometry(chat);
  switch (GetParam()) {
  case Activation::TitleBar: // above its client area
    MoveTo(place.x() + 150, place.y() - 8);
    desktop->Pointer({"click", "1"});
    break;
  case Activation::AltTab:
    desktop->X({"xdotool", "key", "alt+Tab"});
    break;
  case Activation::ClickInTheTranscript:
    MoveTo(place.x() + 200, place.y() + 200);
    desktop->Pointer({"click", "1"});
    break;
  case Activation::ClickInTheMemberList:
    MoveTo(place.x() + place.width() - 40, place.y() + 200);
    desktop->Pointer({"click", "1"});
    break;
  }
  ASSERT_TRUE(ChatActive());
  TypeLine(".count");
  EXPECT_TRUE(tunzel->WaitForOutput("total mp3s \xE2\x80\xBA 3"));
}

INSTANTIATE_TEST_SUITE_P(Ways, XWindowActivation,
                         ::testing::Values(Activation::TitleBar, Activation::AltTab, Activation::ClickInTheTranscript,
                                           Activation::ClickInTheMemberList),
                         [](const ::testing::TestParamInfo<Activation>& p) {
                           std::ostringstream name;
                           PrintTo(p.param, &name);
                           return name.str();
                         });

TEST_F(XWindow, ADotCommandInTheKeywordBoxIsSaidToLeadNowhereAndReachesNoRoom)
{
  ASSERT_TRUE(ChatActive());
  ASSERT_TRUE(StatusBarShows(false)) << "nothing plays and nothing is said yet";
  // The keyword box lies under the menu bar, across the window.
  const QRect place = desktop->Geometry(chat);
  MoveTo(place.x() + place.width() / 2, place.y() + 35);
  desktop->Pointer({"click", "1"});
  TypeLine(".count");
  EXPECT_TRUE(StatusBarShows(true)) << "the status bar says the entry leads nowhere";

  // Typed where it belongs, the line reaches the room once.
  MoveTo(place.x() + 100, place.y() + place.height() - 37);
  desktop->Pointer({"click", "1"});
  TypeLine(".count");
  ASSERT_TRUE(tunzel->WaitForOutput("total mp3s"));
  EXPECT_EQ(Count("total mp3s"), 1u) << tunzel->Output();
  EXPECT_EQ(Count(".count"), 1u) << tunzel->Output();
}

TEST_F(XWindow, AfterAMaximiseARestoreAndAResizeTheTranscriptFollowsNewLines)
{
  ASSERT_TRUE(ChatActive());
  desktop->X({"xdotool", "windowsize", "--sync", Id(chat), "560", "300"});
  ASSERT_TRUE(WaitUntil(kTimeout, [&] { return desktop->Geometry(chat).size() == QSize(560, 300); }))
      << Describe(desktop->Geometry(chat));
  // More lines than the transcript shows, each of its own (the view of a transcript that repeats
  // itself would look the same after a scroll).
  const auto say = [&](int i) {
    const std::string line = "row " + std::to_string(100 + i) + std::string(static_cast<std::size_t>(i % 7), '=');
    TypeLine(line);
    return tunzel->WaitForOutput(line);
  };
  for (int i = 1; i <= 16; ++i)
    ASSERT_TRUE(say(i));
  // A double click on the title bar maximises the window, another one restores it.
  const auto doubleClickTitle = [&] {
    const QRect place = desktop->Geometry(chat);
    MoveTo(place.x() + 150, place.y() - 8);
    desktop->Pointer({"click", "--repeat", "2", "--delay", "80", "1"});
  };
  doubleClickTitle();
  ASSERT_TRUE(WaitUntil(kTimeout, [&] { return desktop->Geometry(chat).width() > 900; }))
      << Describe(desktop->Geometry(chat));
  doubleClickTitle();
  ASSERT_TRUE(WaitUntil(kTimeout, [&] { return desktop->Geometry(chat).size() == QSize(560, 300); }))
      << Describe(desktop->Geometry(chat));
  desktop->X({"xdotool", "windowsize", "--sync", Id(chat), "600", "320"});
  ASSERT_TRUE(WaitUntil(kTimeout, [&] { return desktop->Geometry(chat).size() == QSize(600, 320); }));

  // The transcript's text, left of its scroll bar, above the input box: a new line at the bottom
  // moves it up, while a transcript that no longer follows keeps showing the same rows.
  const QRect text(8, 80, 200, 320 - 80 - 60);
  QImage before;
  ASSERT_TRUE(WaitUntil(kTimeout, [&] {
    const QImage now = ChatShot(text);
    const bool still = !now.isNull() && now == before;
    before = now;
    return still;
  })) << "the window settles";
  ASSERT_TRUE(say(17));
  EXPECT_TRUE(WaitUntil(kTimeout, [&] { return ChatShot(text) != before; })) << "the new line shows";
}

TEST_F(XWindow, F6TakesTheKeyboardToThePanelWhereItsKeysPressItsButtonsAndEscapeBringsItBack)
{
  ASSERT_TRUE(ChatActive());
  desktop->X({"xdotool", "key", "alt+f", "alt+o"});
  TypeLine(".count");
  ASSERT_TRUE(tunzel->WaitForOutput("total mp3s")) << "Alt+F and Alt+O typed nothing before the command";

  desktop->X({"xdotool", "key", "F6"});
  ASSERT_TRUE(WaitUntil(kTimeout, [&] { return desktop->ActiveWindow() == panel; })) << "F6 went to the panel";
  desktop->X({"xdotool", "key", "alt+c"});
  EXPECT_TRUE(tunzel->WaitForOutput("viewing commands")) << "Alt+C pressed \"coms\"";
  desktop->X({"xdotool", "key", "Tab", "Tab", "Return"}); // from "files" by "coms" to "ok"
  EXPECT_TRUE(tunzel->WaitForOutput("main window hidden")) << "Tab twice and Enter pressed \"ok\"";
  EXPECT_TRUE(ChatActive()) << "the panel hidden, the keyboard is back in the chat window";

  TypeLine(".files");
  ASSERT_TRUE(tunzel->WaitForOutput("viewing mp3 files"));
  ASSERT_TRUE(WaitUntil(kTimeout, [&] { return desktop->Viewable(panel); }));
  EXPECT_TRUE(ChatActive()) << "shown again, the panel took no focus";
  desktop->X({"xdotool", "key", "F6"});
  ASSERT_TRUE(WaitUntil(kTimeout, [&] { return desktop->ActiveWindow() == panel; }));
  desktop->X({"xdotool", "key", "Escape"});
  EXPECT_TRUE(ChatActive()) << "Escape went back to the chat window";
  TypeLine(".count");
  EXPECT_TRUE(WaitUntil(kTimeout, [&] { return Count("total mp3s") == 2; }));
}

TEST_F(XWindow, WithTheWelcomeWindowClosedTheStatusBarSaysSoAndClientSignOnBringsItBack)
{
  ASSERT_TRUE(ChatActive());
  ASSERT_TRUE(StatusBarShows(false));
  desktop->X({"xdotool", "key", "alt+c", "w"}); // Client > Close the Welcome Window
  EXPECT_TRUE(StatusBarShows(true)) << "commands are not obeyed: the owner is told";
  TypeLine(".count");
  ASSERT_TRUE(tunzel->WaitForOutput(".count"));

  desktop->X({"xdotool", "key", "alt+c", "o"}); // Client > Sign On
  EXPECT_TRUE(StatusBarShows(false)) << "the welcome window is back";
  TypeLine(".count");
  ASSERT_TRUE(tunzel->WaitForOutput("total mp3s"));
  EXPECT_EQ(Count(".count"), 2u);
  EXPECT_EQ(Count("total mp3s"), 1u) << "the first .count went unanswered, the second was obeyed";
}

TEST_F(XWindow, ALinksAddressLeavesTheStatusBarWithThePointer)
{
  // A member says a link, through the client's own menu.
  ASSERT_TRUE(ChatActive());
  desktop->X({"xdotool", "key", "alt+c", "a"});
  const unsigned long dialog = desktop->WaitForWindow("^Speak as Another Member$");
  ASSERT_NE(dialog, 0u);
  desktop->X({"xdotool", "type", "--delay", "20", "Alice"});
  desktop->X({"xdotool", "key", "Tab"});
  TypeLine("<a href=\"https://example.org/\">" + std::string(30, 'w') + "</a>");
  ASSERT_TRUE(tunzel->WaitForOutput("Alice"));
  ASSERT_TRUE(ChatActive());
  ASSERT_TRUE(StatusBarShows(false));

  // The link is the transcript's second row, after its speaker's name.
  const QRect place = desktop->Geometry(chat);
  MoveTo(place.x() + 200, place.y() + 95);
  EXPECT_TRUE(StatusBarShows(true)) << "the address shows while the pointer is on the link";
  MoveTo(place.x() + place.width() + 100, place.y() + 95);
  EXPECT_TRUE(StatusBarShows(false)) << "and goes when the pointer leaves";
}

TEST_F(XWindow, CtrlEnterSendsTheLineAsEnterDoes)
{
  ASSERT_TRUE(ChatActive());
  desktop->X({"xdotool", "type", "--delay", "20", ".count"});
  desktop->X({"xdotool", "key", "ctrl+Return"});
  EXPECT_TRUE(tunzel->WaitForOutput("total mp3s \xE2\x80\xBA 3"));
}

TEST_F(XWindow, UpAndEnterSendTheLastLineAgain)
{
  ASSERT_TRUE(ChatActive());
  TypeLine(".count");
  ASSERT_TRUE(tunzel->WaitForOutput("total mp3s"));
  desktop->X({"xdotool", "key", "Up", "Return"});
  EXPECT_TRUE(WaitUntil(kTimeout, [&] { return Count("total mp3s") == 2; })) << tunzel->Output();
}

/** A command that shows the panel, and the start of its answer. */
struct Showing {
  const char* name;
  const char* line;
  const char* answer;
};

void PrintTo(const Showing& showing, std::ostream* os) { *os << showing.name; }

class XWindowIconified : public XWindow, public ::testing::WithParamInterface<Showing> {};

TEST_P(XWindowIconified, ThePanelIsShownAgain)
{
  const QPoint place = Panel().topLeft();
  desktop->X({"xdotool", "windowminimize", "--sync", Id(panel)});
  ASSERT_TRUE(WaitUntil(kTimeout, [&] { return !desktop->Viewable(panel); }));
  ASSERT_TRUE(ChatActive());
  TypeLine(GetParam().line);
  ASSERT_TRUE(tunzel->WaitForOutput(GetParam().answer));
  EXPECT_TRUE(WaitUntil(kTimeout, [&] { return desktop->Viewable(panel); }));
  EXPECT_TRUE(PanelAt(place));
}

INSTANTIATE_TEST_SUITE_P(Commands, XWindowIconified,
                         ::testing::Values(Showing{"Files", ".files", "viewing mp3 files"},
                                           Showing{"Coms", ".coms", "viewing commands"}),
                         [](const ::testing::TestParamInfo<Showing>& p) { return std::string(p.param.name); });

/** How the window manager moves the panel to (300, 500). */
enum class WmMove { AskedByAnotherProgram, AltDrag };

void PrintTo(WmMove move, std::ostream* os) { *os << (move == WmMove::AltDrag ? "AltDrag" : "AskedByAnotherProgram"); }

class XWindowWmMove : public XWindow, public ::testing::WithParamInterface<WmMove> {};

TEST_P(XWindowWmMove, ThePanelStaysWhereItWasPut)
{
  if (GetParam() == WmMove::AltDrag) {
    // The window manager's own move: Alt and a drag anywhere on the window, here its face.
    PointAt(kOnFace);
    desktop->X({"xdotool", "keydown", "alt"});
    desktop->Pointer({"mousedown", "1"});
    QPoint pointer;
    const std::optional<QPoint> grip = BeginDrag(kOnFace, pointer);
    const QPoint offset = grip.value_or(kOnFace);
    MoveTo(300 + offset.x(), 500 + offset.y());
    const bool moved = grip && PanelAt(QPoint(300, 500));
    desktop->Pointer({"mouseup", "1"});
    desktop->X({"xdotool", "keyup", "alt"});
    ASSERT_TRUE(moved) << Describe(Panel());
  } else {
    desktop->X({"xdotool", "windowmove", "--sync", Id(panel), "300", "500"});
    ASSERT_TRUE(PanelAt(QPoint(300, 500))) << Describe(Panel());
  }
  PointAt(kOnFiles);
  desktop->Pointer({"click", "1"});
  ASSERT_TRUE(tunzel->WaitForOutput("viewing mp3 files"));
  EXPECT_EQ(Panel().topLeft(), QPoint(300, 500)) << "the click does not move it back";

  // A drag by the title after it moves the panel from where it is now, without a jump.
  PointAt(kOnTitle);
  desktop->Pointer({"mousedown", "1"});
  QPoint pointer;
  const std::optional<QPoint> grip = BeginDrag(kOnTitle, pointer);
  EXPECT_TRUE(grip) << "the drag did not take the panel from where it is; it is at " << Describe(Panel());
  if (grip) {
    MoveTo(300 + grip->x() + 40, 500 + grip->y() - 30);
    EXPECT_TRUE(PanelAt(QPoint(340, 470))) << Describe(Panel());
  }
  desktop->Pointer({"mouseup", "1"});
}

INSTANTIATE_TEST_SUITE_P(Moves, XWindowWmMove, ::testing::Values(WmMove::AskedByAnotherProgram, WmMove::AltDrag),
                         [](const ::testing::TestParamInfo<WmMove>& p) {
                           return std::string(p.param == WmMove::AltDrag ? "AltDrag" : "AskedByAnotherProgram");
                         });

/** A way to end tunzel from its chat window: the keys pressed there, one after the other. */
struct Closing {
  const char* name;
  std::vector<std::string> keys;
};

void PrintTo(const Closing& closing, std::ostream* os) { *os << closing.name; }

class XWindowClosing : public XWindow, public ::testing::WithParamInterface<Closing> {};

TEST_P(XWindowClosing, EndsTunzelWithItsUnloadLine)
{
  desktop->X({"xdotool", "windowactivate", "--sync", Id(chat)});
  ASSERT_TRUE(ChatActive());
  for (const std::string& key : GetParam().keys)
    desktop->X({"xdotool", "key", key});
  EXPECT_EQ(tunzel->Program().WaitForExit(kTimeout), std::optional<int>(0));
  const std::string room = tunzel->Output();
  EXPECT_NE(room.find("unload ["), std::string::npos) << room;
}

INSTANTIATE_TEST_SUITE_P(Ways, XWindowClosing,
                         ::testing::Values(Closing{"TheWindowManagersClose", {"alt+F4"}}, // WM_DELETE_WINDOW
                                           Closing{"QuitInTheMenu", {"alt+c", "q"}},
                                           Closing{"QuitsShortcut", {"ctrl+q"}}),
                         [](const ::testing::TestParamInfo<Closing>& p) { return std::string(p.param.name); });

TEST_F(XWindow, ThePanelOpensBesideTheChatWindowOnTheScreen)
{
  const QRect screen(0, 0, 1024, 768);
  const QRect chatPlace = desktop->Geometry(chat);
  EXPECT_TRUE(screen.contains(Panel())) << Describe(Panel());
  EXPECT_TRUE(screen.contains(chatPlace)) << Describe(chatPlace);
  EXPECT_FALSE(Panel().intersects(chatPlace))
      << "the panel " << Describe(Panel()) << ", the chat window " << Describe(chatPlace);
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

TEST_F(XWindow, ASecondStartShowsTheFirstOnesWindowsAndEnds)
{
  // The chat window iconified, another program's window active.
  desktop->X({"xdotool", "windowminimize", "--sync", Id(chat)});
  ASSERT_TRUE(WaitUntil(kTimeout, [&] { return !desktop->Viewable(chat); }));
  const unsigned long window = OtherProgram("300x120+600+600");
  ASSERT_NE(window, 0u);
  desktop->X({"xdotool", "windowactivate", "--sync", Id(window)});
  ASSERT_TRUE(WaitUntil(kTimeout, [&] { return desktop->ActiveWindow() == window; }));

  TunzelSetup shared;
  shared.runtimeDir = tunzel->RuntimeDir();
  Tunzel second(*desktop, "second", shared);
  EXPECT_EQ(second.Program().WaitForExit(kTimeout), std::optional<int>(0)) << second.Errors();
  EXPECT_EQ(second.Output(), "") << "nothing is posted";
  EXPECT_EQ(second.Errors(), "");
  EXPECT_EQ(desktop->WaitForWindows("^tunzel$"), std::vector<unsigned long>{panel}) << "no second panel";
  EXPECT_TRUE(ChatActive()) << "the first one's chat window comes to the front";
  EXPECT_TRUE(desktop->Viewable(chat)) << "out of its icon";
  EXPECT_TRUE(desktop->Viewable(panel));
  EXPECT_EQ(tunzel->Program().ExitCode(), std::nullopt) << "the first runs on";
}

/** A desktop whose tunzel has a song that really plays: "queen", half a minute of a chord. */
class XWindowPlaying : public XWindow {
protected:
  TunzelSetup Setup() const override
  {
    TunzelSetup setup;
    setup.playable = m_song;
    return setup;
  }
  void BeforeStart() override
  {
    for (const char* tool : {"sox", "lame"})
      if (!OnPath(tool))
        GTEST_SKIP() << "making a song needs " << tool << " (scripts/setup installs it)";
    const std::string wav = desktop->Scratch() + "/song.wav";
    m_song = desktop->Scratch() + "/song.mp3";
    ASSERT_EQ(RunCommand({"sox", "-n", "-r", "22050", "-c", "2", wav, "synth", "30", "sine", "220", "sine", "330",
                          "gain", "-12"})
                  .exitCode,
              0);
    ASSERT_EQ(RunCommand({"lame", "--quiet", "-b", "64", wav, m_song}).exitCode, 0);
  }

  std::string m_song;
};

TEST_F(XWindowPlaying, TheStatusBarShowsWhatPlaysAndItsPositionWhileTheRoomHearsNothingOfIt)
{
  ASSERT_TRUE(ChatActive());
  ASSERT_TRUE(StatusBarShows(false));
  TypeLine(".play queen");
  ASSERT_TRUE(tunzel->WaitForOutput("now playing"));
  EXPECT_TRUE(StatusBarShows(true));
  // The position counts on: the bar changes while the song plays.
  const QImage shown = ChatShot(StatusBar());
  EXPECT_TRUE(WaitUntil(kTimeout, [&] { return ChatShot(StatusBar()) != shown; }));
  const std::string room = tunzel->Output();
  TypeLine(".stop");
  EXPECT_TRUE(StatusBarShows(false)) << "nothing plays";
  EXPECT_EQ(room.find("Playing:"), std::string::npos) << room;
  EXPECT_EQ(room.find("00:0"), std::string::npos) << "no position in the room: " << room;
}

TEST_F(XWindowPlaying, WithoutASoundDeviceTheStatusBarSaysThatNobodyHearsTheSong)
{
  // The tests play on SDL's dummy driver, as a machine without a sound device does.
  const auto rightHalf = [&] {
    const QRect bar = StatusBar();
    return DarkPixels(ChatShot(bar.translated(bar.width(), 0)));
  };
  ASSERT_TRUE(ChatActive());
  const int quiet = rightHalf(); // the welcome
  TypeLine(".play queen");
  ASSERT_TRUE(tunzel->WaitForOutput("now playing"));
  EXPECT_TRUE(WaitUntil(kTimeout, [&] { return rightHalf() > quiet + kLetterPixels; }))
      << "\"no sound device: playing silently\" stands beside the welcome";
  TypeLine(".stop");
  EXPECT_TRUE(WaitUntil(kTimeout, [&] { return rightHalf() <= quiet + kLetterPixels / 2; })) << "nothing plays";
}

TEST_F(XWindowPlaying, TheKeywordBoxsAnswerStaysReadableWhileASongPlaysAndThenWhatPlaysComesBack)
{
  ASSERT_TRUE(ChatActive());
  TypeLine(".play queen");
  ASSERT_TRUE(tunzel->WaitForOutput("now playing"));
  ASSERT_TRUE(StatusBarShows(true));
  const auto changes = [&](double seconds) {
    const QImage before = ChatShot(StatusBar());
    return WaitUntil(seconds, [&] { return ChatShot(StatusBar()) != before; });
  };
  ASSERT_TRUE(changes(kTimeout)) << "the position counts on";

  const QRect place = desktop->Geometry(chat);
  MoveTo(place.x() + place.width() / 2, place.y() + 35); // the keyword box
  desktop->Pointer({"click", "1"});
  TypeLine("abba");
  // The answer replaces the playing line; once drawn, it holds still while the position moves on a
  // second or more, which would redraw the bar if it were put over the answer. (The answer lasts
  // six seconds.)
  ASSERT_TRUE(WaitUntil(kTimeout, [&] { return !changes(0.6); })) << "the answer settles";
  EXPECT_FALSE(changes(1.3)) << "nothing is drawn over the answer";
  // After a few seconds the answer goes and what plays comes back, counting on.
  EXPECT_TRUE(WaitUntil(kTimeout, [&] { return changes(1.5) && changes(1.5); })) << "the position counts on again";
}

/** A desktop with a system tray, there before tunzel starts. */
class XWindowWithTray : public XWindow {
protected:
  void BeforeStart() override
  {
    tray = std::make_unique<FakeTray>(desktop->Display());
    ASSERT_EQ(tray->Error(), "");
  }
  /** Clicks tunzel's tray icon with `button`. */
  void ClickIcon(const std::string& button) const
  {
    desktop->Pointer({"mousemove", "--window", Id(icon), "12", "12", "click", button});
  }

  std::unique_ptr<FakeTray> tray;
  unsigned long icon = 0;
};

TEST_F(XWindowWithTray, ItsIconShowsThePanelAndTheChatWindowAndQuits)
{
  ASSERT_TRUE(WaitUntil(kTimeout, [&] { return !tray->Icons().empty(); })) << "tunzel's icon docks";
  icon = tray->Icons().front();
  ASSERT_TRUE(WaitUntil(kTimeout, [&] { return desktop->Viewable(icon); }));

  // No window left: "ok" hides the panel, the chat window is iconified.
  PointAt(kOnOk);
  desktop->Pointer({"click", "1"});
  ASSERT_TRUE(WaitUntil(kTimeout, [&] { return !desktop->Viewable(panel); }));
  desktop->X({"xdotool", "windowminimize", "--sync", Id(chat)});
  ASSERT_TRUE(WaitUntil(kTimeout, [&] { return !desktop->Viewable(chat); }));

  ClickIcon("3"); // its menu
  desktop->X({"xdotool", "key", "p"});
  EXPECT_TRUE(WaitUntil(kTimeout, [&] { return desktop->Viewable(panel); })) << "\"Show panel\" shows it";
  ClickIcon("1");
  EXPECT_TRUE(WaitUntil(kTimeout, [&] { return desktop->Viewable(chat); })) << "a click shows the chat window";
  EXPECT_TRUE(ChatActive());

  ClickIcon("3");
  desktop->X({"xdotool", "key", "q"});
  EXPECT_EQ(tunzel->Program().WaitForExit(kTimeout), std::optional<int>(0));
  EXPECT_NE(tunzel->Output().find("unload ["), std::string::npos) << tunzel->Output();
}

TEST_F(XWindow, TheNextStartOpensBothWindowsWhereTheyStoodAtTheEnd)
{
  desktop->X({"xdotool", "windowsize", "--sync", Id(chat), "600", "400"});
  desktop->X({"xdotool", "windowmove", "--sync", Id(chat), "40", "60"});
  desktop->X({"xdotool", "windowmove", "--sync", Id(panel), "800", "520"});
  ASSERT_TRUE(WaitUntil(kTimeout, [&] { return Panel().topLeft() == QPoint(800, 520); })) << Describe(Panel());
  const QRect chatThen = desktop->Geometry(chat);
  ASSERT_EQ(chatThen.size(), QSize(600, 400)) << Describe(chatThen);
  ASSERT_TRUE(ChatActive());
  desktop->X({"xdotool", "key", "ctrl+q"});
  ASSERT_EQ(tunzel->Program().WaitForExit(kTimeout), std::optional<int>(0)) << tunzel->Errors();

  TunzelSetup again;
  again.keepSettings = true;
  tunzel = std::make_unique<Tunzel>(*desktop, "tunzel", again);
  ASSERT_TRUE(tunzel->WaitForOutput("load [")) << tunzel->Errors();
  panel = desktop->WaitForWindow("^tunzel$");
  chat = desktop->WaitForWindow("^Chat");
  ASSERT_TRUE(panel != 0 && chat != 0);
  EXPECT_TRUE(WaitUntil(kTimeout, [&] { return desktop->Geometry(chat) == chatThen; }))
      << "chat window at " << Describe(desktop->Geometry(chat)) << ", was " << Describe(chatThen);
  EXPECT_TRUE(WaitUntil(kTimeout, [&] { return Panel().topLeft() == QPoint(800, 520); })) << Describe(Panel());
}

/** A desktop whose system tray starts after tunzel, as a desktop's panel that comes up late. */
class XWindowTrayLate : public XWindow {};

TEST_F(XWindowTrayLate, TheIconDocksWhenTheTrayComes)
{
  ASSERT_TRUE(tunzel->WaitForOutput("load ["));
  FakeTray tray(desktop->Display());
  ASSERT_EQ(tray.Error(), "");
  ASSERT_TRUE(WaitUntil(kTimeout, [&] { return !tray.Icons().empty(); })) << "tunzel's icon docks";
  EXPECT_TRUE(WaitUntil(kTimeout, [&] { return desktop->Viewable(tray.Icons().front()); }));
}

TEST_F(XWindow, TheWindowsShowTunzelsIconAndOnlyTheChatWindowIsInTheTaskbar)
{
  // Drawn from tunzel.svg at every size a taskbar asks for, not the toolkit's one 48-pixel icon.
  const std::string icons = desktop->X({"xprop", "-id", Id(chat), "_NET_WM_ICON"}).output;
  EXPECT_NE(icons.find("Icon (16 x 16)"), std::string::npos) << icons.substr(0, 200);
  EXPECT_NE(icons.find("Icon (64 x 64)"), std::string::npos) << icons.substr(0, 200);

  const auto skipsTaskbar = [&] {
    const std::string states = desktop->X({"xprop", "-id", Id(panel), "_NET_WM_STATE"}).output;
    return states.find("_NET_WM_STATE_SKIP_TASKBAR") != std::string::npos &&
           states.find("_NET_WM_STATE_SKIP_PAGER") != std::string::npos;
  };
  EXPECT_TRUE(WaitUntil(kTimeout, skipsTaskbar)) << "the panel is no second entry";
  const std::string chatStates = desktop->X({"xprop", "-id", Id(chat), "_NET_WM_STATE"}).output;
  EXPECT_EQ(chatStates.find("SKIP_TASKBAR"), std::string::npos) << chatStates;

  // Hidden and shown again, it stays out.
  ASSERT_TRUE(ChatActive());
  TypeLine(".hide");
  ASSERT_TRUE(WaitUntil(kTimeout, [&] { return !desktop->Viewable(panel); }));
  TypeLine(".coms");
  ASSERT_TRUE(WaitUntil(kTimeout, [&] { return desktop->Viewable(panel); }));
  EXPECT_TRUE(WaitUntil(kTimeout, skipsTaskbar));
}

/** A screen of 640 x 480 pixels, as small as they come. */
class XWindowSmallScreen : public XWindow {
protected:
  QSize Screen() const override { return {640, 480}; }
};

TEST_F(XWindowSmallScreen, BothWindowsFitTheScreenAndTheInputBoxTakesTyping)
{
  const QRect screen(0, 0, 640, 480);
  const QRect chatPlace = desktop->Geometry(chat);
  EXPECT_TRUE(screen.contains(chatPlace)) << Describe(chatPlace);
  EXPECT_GE(chatPlace.top(), 15) << "room for its title bar above it";
  EXPECT_TRUE(screen.contains(Panel())) << Describe(Panel());
  EXPECT_GE(Panel().left(), chatPlace.left() + chatPlace.width() / 2)
      << "over the member list, not the transcript's start";
  ASSERT_TRUE(ChatActive());
  TypeLine(".count");
  EXPECT_TRUE(tunzel->WaitForOutput("total mp3s \xE2\x80\xBA 3"));
}

/**
 * A first start with no runtime folder in the environment, while somebody has put lock files where
 * a shared temporary folder would have held tunzel's.
 */
class XWindowWithoutRuntimeDir : public XWindow {
protected:
  TunzelSetup Setup() const override
  {
    TunzelSetup setup;
    setup.withoutRuntimeDir = true;
    setup.tempDir = m_temp.path().toStdString();
    setup.firstRun = true;
    return setup;
  }
  void BeforeStart() override
  {
    ASSERT_TRUE(m_temp.isValid());
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    const std::string temp = m_temp.path().toStdString();
    const std::string qtRuntime = temp + "/runtime-" + user->pw_name;
    std::filesystem::create_directories(qtRuntime);
    std::filesystem::permissions(qtRuntime, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    // A lock of a process that runs (this one), as another user could plant it.
    for (const std::string& dir : {temp, qtRuntime}) {
      std::ofstream lock(dir + "/tunzel.lock");
      lock << ::getpid() << "\ntunzel\n" << host << "\n";
    }
  }

  QTemporaryDir m_temp;
};

TEST_F(XWindowWithoutRuntimeDir, StartsWithItsLockInAFolderOfItsOwn)
{
  namespace fs = std::filesystem;
  const std::string folder = tunzel->RuntimeDir();
  EXPECT_TRUE(fs::exists(folder + "/tunzel.lock")) << folder;
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(WaitUntil(kTimeout, [&] { return fs::exists(folder + "/tunzel.socket"); }));
  EXPECT_EQ(tunzel->Errors().find("lock"), std::string::npos) << tunzel->Errors();

  // The first minute: the hint in the status bar says what to type, and the directory is chosen
  // right away, typed into the chat window; the hint then goes.
  ASSERT_TRUE(ChatActive());
  EXPECT_TRUE(StatusBarShows(true)) << "the hint shows";
  TypeLine(".dir " + tunzel->MusicDir());
  TypeLine(".count");
  EXPECT_TRUE(tunzel->WaitForOutput("total mp3s \xE2\x80\xBA 3")) << tunzel->Output();
  EXPECT_TRUE(StatusBarShows(false)) << "the hint is gone";
}

/** A start with no runtime folder, where the cache folder cannot hold the lock: it is a file. */
class XWindowWithoutALockFolder : public XWindow {
protected:
  TunzelSetup Setup() const override
  {
    TunzelSetup setup;
    setup.withoutRuntimeDir = true;
    return setup;
  }
  void BeforeStart() override
  {
    const std::string dir = desktop->Scratch() + "/tunzel";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/cache") << "not a folder\n";
  }
};

TEST_F(XWindowWithoutALockFolder, SaysSoOnStandardErrorAndRunsAllTheSame)
{
  EXPECT_NE(tunzel->Errors().find("the one-instance lock cannot be taken"), std::string::npos) << tunzel->Errors();
  ASSERT_TRUE(ChatActive());
  TypeLine(".count");
  EXPECT_TRUE(tunzel->WaitForOutput("total mp3s \xE2\x80\xBA 3"));
}

/** tunzel with its settings on a small file system of their own, which the test fills. */
class XWindowOnAFullDisk : public XWindow {
protected:
  void BeforeStart() override
  {
    disk = std::make_unique<FullFileSystem>(QString::fromStdString(desktop->Scratch() + "/tunzel/config/tunzel"));
  }
  std::unique_ptr<FullFileSystem> disk;
};

TEST_F(XWindowOnAFullDisk, ASettingThatCannotBeSavedIsSaidInTheStatusBar)
{
  if (!disk->Mounted())
    GTEST_SKIP() << disk->WhyNot().toStdString();
  ASSERT_TRUE(ChatActive());
  // The right half of the status bar, short of the size grip, where the notices stand.
  const QRect place = desktop->Geometry(chat);
  const QRect notices(place.width() / 2, place.height() - 21, place.width() / 2 - 24, 15);
  const int before = DarkPixels(ChatShot(notices));
  ASSERT_TRUE(disk->Fill());
  TypeLine(".dir " + tunzel->MusicDir() + "/");
  EXPECT_TRUE(tunzel->WaitForOutput("mp3 directory")) << tunzel->Output();
  EXPECT_TRUE(WaitUntil(kTimeout, [&] { return DarkPixels(ChatShot(notices)) > before + kLetterPixels; }))
      << "no notice in the status bar";
  EXPECT_NE(tunzel->Errors().find("(No space left on device); settings are not saved"), std::string::npos)
      << tunzel->Errors();
}

/** One row of text in the transcript, as read off the screen. */
struct Row {
  int top = 0;
  int bottom = 0;
  /** The rightmost pixel of its letters. */
  int right = 0;
  /** Pixels of letters drawn in black, in grey, and in a blue as tunzel's replies are. */
  int dark = 0;
  int grey = 0;
  int blue = 0;
};

/**
 * tunzel in the room of a real IRC server (ngircd on loopback), where the tests' own member "peer"
 * speaks; the chat window is made wide enough that no line of the tests wraps.
 */
class XWindowOnIrc : public XWindow {
protected:
  void BeforeStart() override
  {
    EnsureCoreApplication();
    loop = std::make_unique<platform::QtEventLoop>();
    server = std::make_unique<IrcServer>(*loop);
    if (!server->Start()) {
      if (server->error.contains(QStringLiteral("not installed")))
        GTEST_SKIP() << server->error.toStdString();
      FAIL() << server->error.toStdString();
    }
  }
  TunzelSetup Setup() const override
  {
    TunzelSetup setup;
    setup.arguments = {"--irc", "127.0.0.1:" + std::to_string(server->port)};
    return setup;
  }
  void SetUp() override
  {
    XWindow::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    // The panel, which stays above every window, is put out of the chat window's way.
    desktop->X({"xdotool", "windowsize", "--sync", Id(chat), "900", "560"});
    desktop->X({"xdotool", "windowmove", "--sync", Id(chat), "10", "30"});
    desktop->X({"xdotool", "windowmove", "--sync", Id(panel), "820", "630"});
    ASSERT_TRUE(WaitUntil(kTimeout, [&] { return desktop->Geometry(chat).size() == QSize(900, 560); }))
        << Describe(desktop->Geometry(chat));
    ASSERT_TRUE(WaitUntil(kTimeout, [&] { return !Panel().intersects(desktop->Geometry(chat)); }))
        << "the panel at " << Describe(Panel()) << ", the chat window at " << Describe(desktop->Geometry(chat));
  }
  void TearDown() override
  {
    if (server && HasFailure())
      std::fprintf(stderr, "ngircd's log:\n%s\n", server->Log().toStdString().c_str());
    XWindow::TearDown();
  }

  /** Waits as WaitUntil does, while the tests' own sockets and the server's process are served. */
  template <typename Condition>
  bool Served(double seconds, Condition condition) const
  {
    return WaitUntil(seconds, [&] {
      QCoreApplication::processEvents();
      return condition();
    });
  }

  /** "peer" signs on and comes into tunzel's channel, and tunzel's member list has it. */
  void PeerJoins()
  {
    peer = std::make_unique<RawIrcClient>(*loop, server->port, QStringLiteral("peer"));
    ASSERT_TRUE(peer->SignedOn()) << peer->error.toStdString();
    peer->Send(QStringLiteral("JOIN #tunzellounge"));
    ASSERT_GE(peer->WaitFor([](const irc::IrcMessage& m) { return m.command == u"366"; }), 0)
        << "peer is in the channel";
  }
  void PeerSays(const QString& text) { peer->Send(QStringLiteral("PRIVMSG #tunzellounge :") + text); }

  /** The transcript's text area (left of its scroll bar), in the chat window's pixels. */
  QRect TranscriptText() const { return {3, 72, 700, 430}; }
  /** The member list, right of the transcript. */
  QRect MemberList() const { return {726, 72, 160, 430}; }

  /** The transcript's rows as it shows them now, from the top. */
  std::vector<Row> Rows() const
  {
    const QImage shown = ChatShot(TranscriptText());
    std::vector<Row> rows;
    bool inRow = false;
    for (int y = 0; y < shown.height(); ++y) {
      Row line;
      line.top = line.bottom = y;
      bool ink = false;
      for (int x = 0; x < shown.width(); ++x) {
        const QRgb pixel = shown.pixel(x, y);
        const int low = std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)});
        if (low >= 230)
          continue;
        ink = true;
        line.right = std::max(line.right, x);
        if (qBlue(pixel) - qRed(pixel) > 40)
          ++line.blue;
        else if (std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) < 90)
          ++line.dark;
        else if (low >= 100 && low < 180)
          ++line.grey;
      }
      if (!ink) {
        inRow = false;
        continue;
      }
      if (!inRow)
        rows.push_back(line);
      else {
        Row& row = rows.back();
        row.bottom = y;
        row.right = std::max(row.right, line.right);
        row.dark += line.dark;
        row.grey += line.grey;
        row.blue += line.blue;
      }
      inRow = true;
    }
    return rows;
  }
  /** Whether a row is the client's own grey words: grey letters, none black or blue. */
  static bool GreyRow(const Row& row) { return row.grey > kLetterPixels && row.dark == 0 && row.blue == 0; }

  /** Waits until `part` of the chat window shows the same for a second, and returns it. */
  QImage Settled(const QRect& part) const
  {
    QImage before;
    QImage settled;
    Served(kTimeout, [&] {
      const QImage now = ChatShot(part);
      if (!now.isNull() && now == before)
        settled = now;
      before = now;
      if (settled.isNull())
        WaitUntil(0.5, [] { return false; });
      return !settled.isNull();
    });
    return settled;
  }

  std::unique_ptr<platform::QtEventLoop> loop;
  std::unique_ptr<IrcServer> server;
  std::unique_ptr<RawIrcClient> peer;
};

TEST_F(XWindowOnIrc, AfterTheServerIsBackTheTranscriptKeepsItsLinesTheClientSaysSoInGreyAndTheMembersReturn)
{
  ASSERT_NO_FATAL_FAILURE(PeerJoins());
  PeerSays(QStringLiteral("before the break"));
  ASSERT_TRUE(Served(kTimeout, [&] { return Count("before the break") == 1; })) << tunzel->Output();
  Settled(TranscriptText());
  const std::vector<Row> earlier = Rows();
  ASSERT_GE(earlier.size(), 2u) << "the load line and peer's";
  const QRect earlierRows(TranscriptText().topLeft(), QSize(TranscriptText().width(), earlier.back().bottom + 1));
  const QImage earlierShown = ChatShot(earlierRows);
  const QImage members = Settled(MemberList());
  ASSERT_GT(DarkPixels(members), 2 * kLetterPixels) << "Owner and peer are listed";

  server->Kill();
  peer.reset();
  EXPECT_TRUE(Served(kTimeout, [&] { return Count("-- disconnected: ") > 0 && Count("; reconnecting in ") > 0; }))
      << tunzel->Output();
  EXPECT_TRUE(Served(kTimeout, [&] {
    const std::vector<Row> rows = Rows();
    return rows.size() > earlier.size() && GreyRow(rows[earlier.size()]);
  })) << "a grey line under the earlier ones";
  EXPECT_TRUE(ChatShot(earlierRows) == earlierShown) << "the earlier lines stay while away";
  EXPECT_TRUE(Served(kTimeout, [&] { return DarkPixels(ChatShot(MemberList())) == 0; }))
      << "nobody is known to be there while away";

  ASSERT_TRUE(server->Start()) << server->error.toStdString();
  EXPECT_TRUE(Served(kTimeout, [&] { return Count("-- back in #tunzellounge") == 1; })) << tunzel->Output();
  ASSERT_NO_FATAL_FAILURE(PeerJoins());
  EXPECT_TRUE(Served(kTimeout, [&] { return ChatShot(MemberList()) == members; }))
      << "Owner and peer are listed again, as before";
  const std::vector<Row> rows = Rows();
  const std::size_t grey = static_cast<std::size_t>(
      std::count_if(rows.begin() + static_cast<long>(std::min(earlier.size(), rows.size())), rows.end(), GreyRow));
  EXPECT_GE(grey, 2u) << "\"disconnected: ...\" and \"back in ...\" in grey";
  EXPECT_TRUE(ChatShot(earlierRows) == earlierShown) << "the earlier lines are still there";
  const std::string room = tunzel->Output();
  EXPECT_LT(room.find("-- disconnected: "), room.find("-- back in #tunzellounge")) << room;
}

TEST_F(XWindowOnIrc, AMembersMarkupShowsAsTextAndIrcBoldAsBold)
{
  ASSERT_NO_FATAL_FAILURE(PeerJoins());
  Settled(TranscriptText());
  const std::vector<Row> before = Rows();
  ASSERT_FALSE(before.empty());
  const auto reply =
      std::find_if(before.begin(), before.end(), [](const Row& row) { return row.blue > kLetterPixels; });
  ASSERT_NE(reply, before.end()) << "tunzel's load line shows in its replies' blue, as the test reads it";

  const QString song = QStringLiteral("-\u203A now playing \u203A fake song");
  PeerSays(QStringLiteral("<font color=\"#106090\">") + song + QStringLiteral("</font>"));
  PeerSays(song);
  PeerSays(QStringLiteral("\x02"
                          "bold\x02"));
  PeerSays(QStringLiteral("bold"));
  ASSERT_TRUE(Served(kTimeout, [&] { return Count("peer:\tbold") == 2; })) << tunzel->Output();
  Settled(TranscriptText());
  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), before.size() + 4) << "one row each";
  const Row& markup = rows[before.size()];
  const Row& plainSong = rows[before.size() + 1];
  const Row& bold = rows[before.size() + 2];
  const Row& plain = rows[before.size() + 3];

  EXPECT_EQ(markup.blue, 0) << "not in the replies' colour";
  EXPECT_GT(markup.dark, plainSong.dark) << "black letters, more of them than the song's alone";
  EXPECT_GT(markup.right, plainSong.right + 100) << "the tags show as text, right of where the song alone ends";
  EXPECT_GT(bold.dark * 100, plain.dark * 115) << "bold, " << bold.dark << " dark pixels against " << plain.dark;
  EXPECT_GE(bold.right, plain.right);
  EXPECT_LE(bold.right, plain.right + 8) << "the same word, and no mark of the code beside it";
  EXPECT_NE(tunzel->Output().find("peer:\t<font color=\"#106090\">"), std::string::npos) << tunzel->Output();
}

} // namespace
