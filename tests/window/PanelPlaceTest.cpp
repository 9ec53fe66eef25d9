#include "support/QStringPrinter.h"
#include "widgets/panel/PanelPlace.h"

#include <gtest/gtest.h>

namespace {

constexpr QSize kPanel{176, 121};
// The chat window's frame as it asks to open: 720 x 480 inside a frame of 2 x 25 pixels.
constexpr QSize kWanted{722, 505};

struct Screen {
  const char* name;
  QRect available;
  QRect chat;       // where the chat window's frame goes
  QRect memberList; // its member list there
  QPoint panel;     // where the panel goes
};

void PrintTo(const Screen& screen, std::ostream* os) { *os << screen.name; }

class PanelPlaceTest : public ::testing::TestWithParam<Screen> {};

TEST_P(PanelPlaceTest, BothWindowsOpenOnTheScreenThePanelBesideTheChatWindowWhereThereIsRoom)
{
  const Screen& screen = GetParam();
  const QRect chat = ChatFramePlace(screen.available, kWanted, kPanel);
  EXPECT_EQ(chat, screen.chat);
  EXPECT_TRUE(screen.available.contains(chat));
  const QPoint panel = PanelPlace(screen.available, chat, screen.memberList, kPanel);
  EXPECT_EQ(panel, screen.panel);
  EXPECT_TRUE(screen.available.contains(QRect(panel, kPanel)));
}

INSTANTIATE_TEST_SUITE_P(
    Screens, PanelPlaceTest,
    ::testing::Values(
        // 722 + 8 + 176 = 906 pixels fit: the pair is centred, the panel level with the member list.
        Screen{"Wide", {0, 0, 1024, 768}, {59, 131, 722, 505}, {640, 200, 140, 400}, {789, 200}},
        // A desktop panel takes the screen's top 30 pixels.
        Screen{"WideBelowADesktopPanel", {0, 30, 1024, 738}, {59, 146, 722, 505}, {640, 215, 140, 400}, {789, 215}},
        // Too narrow for both: the chat window centred, the panel over its member list's right end.
        Screen{"Narrow", {0, 0, 800, 600}, {39, 47, 722, 505}, {580, 116, 180, 400}, {584, 116}},
        Screen{"Small", {0, 0, 640, 480}, {0, 0, 640, 480}, {456, 70, 182, 380}, {462, 70}},
        // A member list low on a short screen: the panel is kept on it.
        Screen{"Short", {0, 0, 640, 400}, {0, 0, 640, 400}, {456, 330, 182, 60}, {462, 279}}),
    [](const ::testing::TestParamInfo<Screen>& p) { return std::string(p.param.name); });

TEST(PanelPlace, ThePanelGoesToTheLeftWhenTheChatWindowStandsAtTheRight)
{
  const QRect available(0, 0, 1024, 768);
  EXPECT_EQ(PanelPlace(available, QRect(300, 40, 722, 505), QRect(880, 100, 140, 400), kPanel), QPoint(116, 100));
}

TEST(PanelPlace, APlaceKeptBetweenRunsReadsBackAndOnlyAsItWasWritten)
{
  const QRect place(-12, 40, 720, 480);
  EXPECT_EQ(PlaceFromText(PlaceText(place)), std::optional<QRect>(place));
  for (const char* text : {"", "1,2,3", "1,2,3,4,5", "a,2,3,4", "1,2,0,4", "1,2,3,-4", "1.5,2,3,4", ",,,"})
    EXPECT_EQ(PlaceFromText(QString::fromUtf8(text)), std::nullopt) << text;
}

TEST(PanelPlace, APlaceFromAnEarlierRunIsBroughtWhollyOntoThisScreen)
{
  const QRect screen(0, 0, 1024, 740);
  struct Case {
    QRect kept;
    QRect shown;
  };
  const Case cases[] = {
      {QRect(100, 50, 720, 480), QRect(100, 50, 720, 480)},    // on the screen: as it was
      {QRect(1900, 300, 720, 480), QRect(304, 260, 720, 480)}, // on a second screen, gone now
      {QRect(-300, -200, 720, 480), QRect(0, 0, 720, 480)},    // off the top left
      {QRect(50, 50, 2560, 1600), QRect(0, 0, 1024, 740)},     // from a larger screen
      {QRect(900, 700, 176, 121), QRect(848, 619, 176, 121)},  // the panel, half off the corner
  };
  for (const Case& c : cases)
    EXPECT_EQ(KeptOnScreen(screen, c.kept), c.shown) << PlaceText(c.kept).toStdString();
  EXPECT_EQ(KeptOnScreen(QRect(1024, 0, 1280, 1024), QRect(100, 50, 720, 480)), QRect(1024, 50, 720, 480))
      << "the screen of this run, wherever it lies";
}

} // namespace
