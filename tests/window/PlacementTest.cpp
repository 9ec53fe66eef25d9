/*
 * Checks the code that places and colours the form, with no panel widget: the mouse handlers,
 * KeepOnScreen(), the window hook and StayOnTop() are called as plain functions on the world's
 * form. Time is virtual: a test posts cursor moves, owner lines and the release for given moments,
 * then makes a press that runs through them. Positions of the form are in twips, the cursor's in
 * pixels, 15 twips to one. The window tests use the world's desktop and compare procedures,
 * messages and the order of windows before and after a call.
 */
#include "form/MouseHandlers.h"
#include "form/Placement.h"
#include "support/World.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

namespace {

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kLightGrey{192, 192, 192};

/** A place of the window, in twips. */
struct Place {
  int left;
  int top;
  bool operator==(const Place&) const = default;
};

void PrintTo(const Place& place, std::ostream* os) { *os << "(" << place.left << ", " << place.top << ")"; }

/** tunzel on the virtual clock with a cursor that the test moves. */
class Placement : public ::testing::Test {
protected:
  Placement()
  {
    // The cursor is read afresh at each call, so a test moves the pointer simply by assigning to
    // `cursor`.
    world.desktop.SetCursorSource([this] { return cursor; });
  }

  Place Now() const { return {world.form.left, world.form.top}; }
  // Writes the fields without calling Changed() or snapping, so a test can start from a place that
  // a drop would not leave.
  void PlaceWindow(int left, int top)
  {
    world.form.left = left;
    world.form.top = top;
  }
  /** At virtual time `at`, during whatever runs then. */
  void At(double at, std::function<void()> task) { world.loop.PostAt(at, std::move(task)); }
  // `at` is a point on the virtual clock, not a delay; tests that run after time has passed add
  // Now() to it.
  void CursorAt(double at, int x, int y)
  {
    At(at, [this, x, y] { cursor = {x, y}; });
  }

  World world;
  win32::POINT cursor{100, 150};
};

// --- Snapping to the screen's edges (a 1024 x 768 pixel screen, 2640 x 1815 twips window) ----------

struct SnapCase {
  const char* name;
  Place dropped;
  Place snapped;
};

void PrintTo(const SnapCase& c, std::ostream* os) { *os << c.name; }

class KeepOnScreenTest : public Placement, public ::testing::WithParamInterface<SnapCase> {};

TEST_P(KeepOnScreenTest, ADroppedWindowEndsFlushAgainstANearEdge)
{
  const SnapCase& c = GetParam();
  PlaceWindow(c.dropped.left, c.dropped.top);
  KeepOnScreen(world.form);
  EXPECT_EQ(Now(), c.snapped);
}

// The tests do not set these sizes on the form, so they must agree with what the world gives it.
constexpr int kScreenWidth = 1024 * 15;
constexpr int kScreenHeight = 768 * 15;
constexpr int kWidth = 2640;
constexpr int kHeight = 1815;

// A gap under 375 twips (25 pixels) closes, and one of exactly 375 stays. At the right the flush
// place is 15360 - 2640 = 12720, so 12346 goes to 12720 while 12345 is left alone. A window beyond
// an edge is brought back to it, and the two axes are treated apart, which the corner cases show.
INSTANTIATE_TEST_SUITE_P(
    Edges, KeepOnScreenTest,
    ::testing::Values(
        SnapCase{"LeftWithin374", {374, 3000}, {0, 3000}}, SnapCase{"LeftAt375Stays", {375, 3000}, {375, 3000}},
        SnapCase{"LeftBeyond", {-200, 3000}, {0, 3000}}, SnapCase{"TopWithin374", {3000, 374}, {3000, 0}},
        SnapCase{"TopAt375Stays", {3000, 375}, {3000, 375}},
        SnapCase{"Right100Beyond", {kScreenWidth - kWidth + 100, 3000}, {kScreenWidth - kWidth, 3000}},
        SnapCase{"RightAt375Stays", {kScreenWidth - kWidth - 375, 3000}, {kScreenWidth - kWidth - 375, 3000}},
        SnapCase{"RightWithin374", {kScreenWidth - kWidth - 374, 3000}, {kScreenWidth - kWidth, 3000}},
        SnapCase{"Bottom100Beyond", {3000, kScreenHeight - kHeight + 100}, {3000, kScreenHeight - kHeight}},
        SnapCase{"BottomAt375Stays", {3000, kScreenHeight - kHeight - 375}, {3000, kScreenHeight - kHeight - 375}},
        SnapCase{"TopLeftCorner", {100, 100}, {0, 0}},
        SnapCase{"BottomRightCorner", {kScreenWidth, kScreenHeight}, {kScreenWidth - kWidth, kScreenHeight - kHeight}},
        SnapCase{"MiddleStays", {6000, 5000}, {6000, 5000}}),
    [](const ::testing::TestParamInfo<SnapCase>& p) { return std::string(p.param.name); });

TEST_F(Placement, SnappingFollowsTheScreenSizeTheFormHolds)
{
  world.form.screenWidth = 800 * 15;
  // This is 9350 twips, 10 short of the flush 9360 on the narrower screen. With the width of 1024
  // pixels the edge would be far off and nothing would move.
  PlaceWindow(800 * 15 - kWidth - 10, 3000);
  KeepOnScreen(world.form);
  EXPECT_EQ(Now(), (Place{800 * 15 - kWidth, 3000}));
}

TEST_F(Placement, TheWindowIsNotSnappedAtStartup)
{
  PlaceWindow(100, 100);
  ASSERT_TRUE(world.Load());
  // At 100, 100 a snap would go to 0, 0, so a second of running time would show one.
  world.Run(1);
  EXPECT_EQ(Now(), (Place{100, 100}));
}

// --- Dragging by the strip and the title ------------------------------------------------------------

struct Handle {
  const char* name;
  void (*down)(Form1&, int, int, int);
  void (*up)(Form1&, int, int, int);
};

void PrintTo(const Handle& h, std::ostream* os) { *os << h.name; }

class DragTest : public Placement, public ::testing::WithParamInterface<Handle> {
protected:
  // With the left button this returns only when the release has run, so whatever is to happen
  // during the drag has to be posted first.
  void Press(int button) { GetParam().down(world.form, button, 45, 60); }
  void ReleaseAt(double at, int button)
  {
    At(at, [this, button] { GetParam().up(world.form, button, 45, 60); });
  }
};

TEST_P(DragTest, TheWindowKeepsItsOffsetToTheCursorToThePixel)
{
  // 1000, 2000 twips is 66.67, 133.33 pixels: the fractions stay in the offset.
  PlaceWindow(1000, 2000);
  std::vector<Place> seen;
  // Moves and looks alternate 0.1 seconds apart, so that the drag has taken in a move before the
  // place is noted.
  CursorAt(0.1, 137, 161);
  At(0.2, [&] { seen.push_back(Now()); });
  CursorAt(0.3, 300, 400);
  At(0.4, [&] { seen.push_back(Now()); });
  ReleaseAt(0.5, kLeftButton);

  Press(kLeftButton); // returns once released
  // The cursor started at (100, 150). At (137, 161) it has gone 37 and 11 pixels, which makes 1000
  // + 555 = 1555 and 2000 + 165 = 2165 twips; the second place is counted from the start as well,
  // not from the first.
  EXPECT_THAT(seen,
              ::testing::ElementsAre(Place{1000 + 37 * 15, 2000 + 11 * 15}, Place{1000 + 200 * 15, 2000 + 250 * 15}));
  EXPECT_EQ(Now(), (Place{4000, 5750}));
  EXPECT_DOUBLE_EQ(world.loop.Now(), 0.5) << "the drag lasts until the release";
}

TEST_P(DragTest, ReleasingNearAnEdgeSnapsTheWindow)
{
  // The cursor leaves the window 24 pixels (360 twips) from the left edge, then 25 (375 twips).
  const std::pair<int, int> cases[] = {{124, 0}, {125, 375}};
  // The window's 3000 twips are 200 pixels and the cursor starts at 300, so the grip is 100 pixels
  // in. A cursor at x 124 therefore leaves a gap of 24 pixels, which snaps, and 125 leaves 25,
  // which does not.
  for (const auto& [x, left] : cases) {
    PlaceWindow(3000, 3000);
    cursor = {300, 300};
    // The clock runs on from one case to the next, so the times are counted from here.
    const double start = world.loop.Now();
    CursorAt(start + 0.1, x, 300);
    ReleaseAt(start + 0.2, kLeftButton);
    Press(kLeftButton);
    EXPECT_EQ(Now(), (Place{left, 3000})) << "cursor at x " << x;
  }
}

TEST_P(DragTest, OtherButtonsDoNotMoveTheWindow)
{
  for (const int button : {kRightButton, kMiddleButton}) {
    PlaceWindow(100, 3000); // near the edge: a release that snapped would show
    CursorAt(world.loop.Now() + 0.1, 400, 500);
    // No release is posted, as the press returns at once for these buttons. The run after it lets
    // the cursor move while the button counts as held.
    Press(button);
    world.Run(0.2);
    GetParam().up(world.form, button, 0, 0);
    EXPECT_EQ(Now(), (Place{100, 3000})) << "button " << button;
  }
}

TEST_P(DragTest, ChatLinesAreAnsweredDuringADrag)
{
  world.Listen();
  QStringList repliesDuringDrag;
  CursorAt(0.1, 200, 250);
  world.OwnerAt(0.2, QStringLiteral(".coms"));
  // The replies are copied before the release at 3.1, so an answer found there was sent while the
  // drag was still running.
  At(3.0, [&] { repliesDuringDrag = world.Replies(); });
  ReleaseAt(3.1, kLeftButton);
  Press(kLeftButton);
  EXPECT_THAT(repliesDuringDrag, ::testing::ElementsAre(QStringLiteral("viewing commands")));
}

INSTANTIATE_TEST_SUITE_P(Handles, DragTest,
                         ::testing::Values(Handle{"Strip", &Label5_MouseDown, &Label5_MouseUp},
                                           Handle{"Title", &Label1_MouseDown, &Label1_MouseUp}),
                         [](const ::testing::TestParamInfo<Handle>& p) { return std::string(p.param.name); });

// --- The buttons sink while pressed; "e" closes on its release --------------------------------------

struct ButtonLabel {
  const char* name;
  // Names the field that the two handlers move, so that one test body can serve all the buttons.
  Label Form1::*label;
  void (*down)(Form1&, int, int, int);
  void (*up)(Form1&, int, int, int);
  int top;
};

void PrintTo(const ButtonLabel& b, std::ostream* os) { *os << b.name; }

class SinkingTest : public Placement, public ::testing::WithParamInterface<ButtonLabel> {};

TEST_P(SinkingTest, EachButtonIsDrawn20TwipsLowerWhileHeld)
{
  const ButtonLabel& b = GetParam();
  for (const int button : {kLeftButton, kRightButton, kMiddleButton}) {
    b.down(world.form, button, 0, 0);
    // The second and third button expect the same 20 twips: a release that did not undo its press
    // would add up over the loop.
    EXPECT_EQ((world.form.*b.label).top, b.top + 20) << "button " << button;
    b.up(world.form, button, 0, 0);
    EXPECT_EQ((world.form.*b.label).top, b.top) << "button " << button;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, SinkingTest,
    ::testing::Values(ButtonLabel{"Files", &Form1::Label2, &Label2_MouseDown, &Label2_MouseUp, 1540},
                      ButtonLabel{"Coms", &Form1::Label3, &Label3_MouseDown, &Label3_MouseUp, 1540},
                      ButtonLabel{"Ok", &Form1::Label4, &Label4_MouseDown, &Label4_MouseUp, 1540},
                      ButtonLabel{"E", &Form1::Label7, &Label7_MouseDown, &Label7_MouseUp, 90}),
    [](const ::testing::TestParamInfo<ButtonLabel>& p) { return std::string(p.param.name); });

TEST_F(Placement, TheReleaseOfEClosesTheProgram)
{
  ASSERT_TRUE(world.Load());
  world.ClearLines();
  Label7_MouseDown(world.form, kLeftButton, 0, 0);
  EXPECT_EQ(world.unloads, 0) << "the press alone closes nothing";
  // World counts the unloads, so the checks around this line pin the closing to the release.
  Label7_MouseUp(world.form, kLeftButton, 0, 0);
  EXPECT_EQ(world.unloads, 1);
  EXPECT_TRUE(world.form.unloaded);
  ASSERT_EQ(world.Replies().size(), 1);
  EXPECT_THAT(world.Replies().front().toStdString(), ::testing::HasSubstr("tunzel by morvo \u00B7 unload ["));
}

// --- The hook and the activation colours -------------------------------------------------------------

/** A window of another program's, with a procedure that counts what reaches it. */
int g_countedMessages = 0;
// A window procedure is a plain function and can hold no state, hence the global counter. The
// message goes on to the default procedure so that it still takes effect, such as setting the
// text.
win32::LRESULT CountingProc(win32::HWND window, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam)
{
  ++g_countedMessages;
  return win32::DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(Placement, RemovingAHookThatWasNeverInstalledChangesNothing)
{
  const win32::HWND window = world.desktop.Create("Other", "other", 0, 77, &CountingProc);
  const win32::LONG_PTR before = win32::GetWindowLongA(window, win32::GWL_WNDPROC);
  // Nothing was saved for this window, so there is no earlier procedure to put back; the present
  // one has to stay.
  Subclass(window, false);
  EXPECT_EQ(win32::GetWindowLongA(window, win32::GWL_WNDPROC), before);
}

TEST_F(Placement, TheHookPassesEveryMessageOnAndIsRemovedAtShutdown)
{
  const win32::HWND window = world.desktop.Create("Other", "other", 0, 77, &CountingProc);
  const win32::LONG_PTR original = win32::GetWindowLongA(window, win32::GWL_WNDPROC);
  Subclass(window, true);
  Subclass(window, true); // twice: the hook must not become its own predecessor
  // Reset after the hook is in place, so that messages from creating the window are not counted.
  g_countedMessages = 0;
  const char text[] = "renamed";
  // The results, 1 here and 0 below, come from the default procedure, so they show that the hook
  // hands back what its predecessor returns.
  EXPECT_EQ(win32::SendMessageA(window, win32::WM_SETTEXT, 0, reinterpret_cast<win32::LPARAM>(text)), 1);
  EXPECT_EQ(win32::SendMessageA(window, win32::WM_ACTIVATE, 1, 0), 0);
  // Two messages, each counted once, although the hook was asked for twice.
  EXPECT_EQ(g_countedMessages, 2);
  EXPECT_EQ(world.desktop.Text(window), QByteArray("renamed"));
  Subclass(window, false);
  EXPECT_EQ(win32::GetWindowLongA(window, win32::GWL_WNDPROC), original);
}

struct ActivationCase {
  const char* name;
  // Pairs of message and wParam, sent in this order.
  std::vector<std::pair<win32::UINT, win32::WPARAM>> messages;
  Rgb colour;
};

void PrintTo(const ActivationCase& c, std::ostream* os) { *os << c.name; }

class ActivationTest : public Placement, public ::testing::WithParamInterface<ActivationCase> {};

TEST_P(ActivationTest, TheTitleAndTheEAreColouredByTheLastMessage)
{
  ASSERT_TRUE(world.Load());
  for (const auto& [message, wParam] : GetParam().messages)
    win32::SendMessageA(world.form.hWnd, message, wParam, 0);
  EXPECT_EQ(world.form.Label1.foreColor, GetParam().colour);
  EXPECT_EQ(world.form.Label7.foreColor, GetParam().colour);
}

// The kind of the last message decides, and its wParam does not: WM_ACTIVATE leaves white and
// WM_ACTIVATEAPP leaves grey. The last two rows prove it with a wParam that says the opposite.
INSTANTIATE_TEST_SUITE_P(
    Messages, ActivationTest,
    ::testing::Values(
        ActivationCase{"ProgramActivated", {{win32::WM_ACTIVATEAPP, 1}, {win32::WM_ACTIVATE, 1}}, kWhite},
        ActivationCase{"ProgramDeactivated", {{win32::WM_ACTIVATE, 0}, {win32::WM_ACTIVATEAPP, 0}}, kLightGrey},
        ActivationCase{
            "WindowActivateWhateverItsWParam", {{win32::WM_ACTIVATEAPP, 0}, {win32::WM_ACTIVATE, 0}}, kWhite},
        ActivationCase{
            "AppActivateWhateverItsWParam", {{win32::WM_ACTIVATE, 1}, {win32::WM_ACTIVATEAPP, 1}}, kLightGrey}),
    [](const ::testing::TestParamInfo<ActivationCase>& p) { return std::string(p.param.name); });

TEST_F(Placement, SwitchingAwayAndBackTurnsTheTitleGreyThenWhite)
{
  ASSERT_TRUE(world.Load());
  std::vector<Rgb> drawn;
  // Notes the title's colour at the moment of each notice. The last one must be white already, so
  // the colour has to be set before the change is announced.
  world.Keep(world.form.SubscribeChanges([&] { drawn.push_back(world.form.Label1.foreColor); }));
  DeliverActivation(world.form.hWnd, false);
  EXPECT_EQ(world.form.Label1.foreColor, kLightGrey);
  EXPECT_EQ(world.form.Label7.foreColor, kLightGrey);
  DeliverActivation(world.form.hWnd, true);
  EXPECT_EQ(world.form.Label1.foreColor, kWhite);
  EXPECT_EQ(world.form.Label7.foreColor, kWhite);
  EXPECT_EQ(drawn.back(), kWhite) << "the panel is told of every change";
}

TEST_F(Placement, AfterShutdownActivationColoursNothing)
{
  ASSERT_TRUE(world.Load());
  world.form.Unload();
  // In a running program this call turns the title grey. After Unload() the messages no longer
  // reach the code that colours it, so it stays white.
  DeliverActivation(world.form.hWnd, false);
  EXPECT_EQ(world.form.Label1.foreColor, kWhite);
}

TEST_F(Placement, StayOnTopRaisesTheWindowAboveTheOthers)
{
  ASSERT_TRUE(world.Load());
  const win32::HWND other = world.desktop.Create("Other", "other", 0, 77);
  // The newest window stands first in the list, so the form starts behind it and its rise can be
  // seen.
  ASSERT_EQ(world.desktop.Children(0).front(), other);
  std::vector<win32::UINT> requests;
  world.desktop.SetPositionHook(world.form.hWnd,
                                [&](win32::HWND after, int x, int y, int cx, int cy, win32::UINT flags) {
                                  EXPECT_EQ(after, win32::HWND_TOPMOST);
                                  // The place and size are all 0 and count for nothing, because
                                  // SWP_NOMOVE and SWP_NOSIZE tell Windows to ignore them. Without
                                  // those flags the window would go to the corner with no size.
                                  EXPECT_EQ((std::vector<int>{x, y, cx, cy}), (std::vector<int>{0, 0, 0, 0}));
                                  requests.push_back(flags);
                                });
  StayOnTop(world.form);
  // One request and no more, with these two flags alone.
  EXPECT_THAT(requests, ::testing::ElementsAre(win32::SWP_NOMOVE | win32::SWP_NOSIZE));
  const std::vector<win32::HWND> order = world.desktop.Children(0);
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.front(), world.form.hWnd);
}

} // namespace
