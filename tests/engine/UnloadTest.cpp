// The unload line is the last line: whichever way the window unloads while a block waits, the block
// ends without another line, its waits return at once, the player stops and the unload line is
// posted once.

#include "form/MouseHandlers.h"
#include "interfaces/ChatMonitor.h"
#include "support/QStringPrinter.h"
#include "support/World.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace {

constexpr double kTick = 1e-6;
const QString kUnload = QStringLiteral("tunzel by morvo \u00B7 unload [");

/** A block that waits: the lines typed one after the other, and when its wait is under way. */
struct WaitingBlock {
  const char* name;
  std::vector<const char*> lines; // the last one is the block that is waiting
  double unloadAfter;             // seconds after the last line is typed
  bool commandMode = true;        // false in selection mode, where ".exit" is not obeyed
};

/** The ways the window unloads. */
enum class Route { Yes, CloseLabel, Signal };

struct UnloadCase {
  WaitingBlock block;
  Route route;
};

void PrintTo(const UnloadCase& c, std::ostream* os) { *os << c.block.name << " " << static_cast<int>(c.route); }

std::string CaseName(const ::testing::TestParamInfo<UnloadCase>& info)
{
  const char* route = info.param.route == Route::Yes ? "Yes" : info.param.route == Route::CloseLabel ? "E" : "Signal";
  return std::string(info.param.block.name) + "By" + route;
}

class UnloadDuring : public ::testing::TestWithParam<UnloadCase> {};

TEST_P(UnloadDuring, TheBlockEndsAndTheUnloadLineIsTheLastLine)
{
  const UnloadCase& c = GetParam();
  World w;
  w.Listen();
  w.Library({"ABBA - Dancing Queen.mp3", "abba - waterloo.mp3", "Queen - Bohemian Rhapsody.mp3", "Holiday.mp3"});
  // A song plays, so that the unload has a player to stop.
  w.Owner(QStringLiteral(".play holiday"));
  ASSERT_EQ(w.player.PlayState(), MediaPlayer::kPlaying);
  for (std::size_t i = 0; i + 1 < c.block.lines.size(); ++i)
    w.Owner(QString::fromUtf8(c.block.lines[i]));
  w.ClearLines();

  const double unloadAt = w.loop.Now() + c.block.unloadAfter;
  switch (c.route) {
  case Route::Yes:
    w.OwnerAt(unloadAt - 0.1, QStringLiteral(".exit"));
    w.OwnerAt(unloadAt, QStringLiteral(".yes"));
    break;
  case Route::CloseLabel:
    w.loop.PostAt(unloadAt, [&w] {
      Label7_MouseDown(w.form, 1, 0, 0);
      Label7_MouseUp(w.form, 1, 0, 0);
    });
    break;
  case Route::Signal: // what the termination handler does on SIGTERM, SIGINT and SIGHUP
    w.loop.PostAt(unloadAt, [&w] { w.form.Unload(); });
    break;
  }
  w.Owner(QString::fromUtf8(c.block.lines.back()));

  // The waits returned at once: everything ended when the window unloaded.
  EXPECT_NEAR(w.loop.Now(), unloadAt, kTick);
  w.Settle(10.0);
  ASSERT_FALSE(w.Lines().empty());
  const QStringList lines = w.OwnerLines();
  EXPECT_TRUE(lines.last().contains(kUnload)) << lines.join(u'\n').toStdString();
  EXPECT_EQ(lines.filter(kUnload).size(), 1) << lines.join(u'\n').toStdString();
  EXPECT_EQ(w.unloads, 1);
  EXPECT_TRUE(w.form.unloaded);
  EXPECT_EQ(w.player.PlayState(), MediaPlayer::kStopped);
  EXPECT_FALSE(w.form.tmrloop.Enabled());
  EXPECT_FALSE(w.chat1.Scanning() || w.chat2.Scanning() || w.chat3.Scanning());
}

const WaitingBlock kBlocks[] = {
    {"Scroll", {".scroll a"}, 2.5},
    {"ScrollCountLine", {".scroll a"}, 0.5},
    {"Inf", {".inf waterloo"}, 1.5},
    {"Advert", {".advert"}, 0.5},
    {"PlayListing", {".play abba"}, 0.5},
    {"PlayOne", {".play waterloo"}, 0.5},
    {"PlayNotFound", {".play zzz"}, 0.5},
    {"Loop", {".loop waterloo"}, 0.5},
    {"Rnd", {".rnd abba"}, 0.5},
    {"Random", {".random"}, 0.5},
    {"InvalidChoice", {".play abba", ".play 9"}, 0.5, false},
    {"ValidChoice", {".play abba", ".play 1"}, 0.5, false},
    {"PrivateRoom", {".pr den"}, 0.5},
};

std::vector<UnloadCase> AllCases()
{
  std::vector<UnloadCase> cases;
  for (const WaitingBlock& block : kBlocks)
    for (Route route : {Route::Yes, Route::CloseLabel, Route::Signal})
      if (block.commandMode || route != Route::Yes)
        cases.push_back({block, route});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Blocks, UnloadDuring, ::testing::ValuesIn(AllCases()), CaseName);

TEST(Unload, TwiceStillPostsOneLine)
{
  World w;
  w.Listen();
  w.form.Unload();
  w.form.Unload();
  w.Settle();
  EXPECT_EQ(w.OwnerLines().filter(kUnload).size(), 1);
}

} // namespace
