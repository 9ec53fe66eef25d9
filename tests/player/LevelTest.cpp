/*
 * Checks the .level command, the saved leveling setting and what startup makes of it. Each table
 * case prepares the player, sends one line as the owner, then compares the replies, the player's
 * leveling and the stored setting. Two further tests cover lines from another member and the
 * loading of a saved value. The library is filled in SetUp, before a case opens a song by its path
 * under File1.
 */
#include "commands/library/Directory.h"
#include "commands/player/Level.h"
#include "form/Replies.h"
#include "support/World.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

using ::testing::ElementsAreArray;

namespace {

struct LevelCase {
  const char* name;
  std::function<void(World&)> before; // what plays, and what leveling the player has
  const char* line;
  const char* reply; // after the prefix; nullptr: nothing
  bool levelingAfter;
  // Empty where the line saved nothing. SetLeveling alone, as in kOn, changes the player without
  // storing the setting.
  const char* saved; // the setting afterwards
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

// Levels for both songs are set before one is opened. The reply rounds to one decimal: -11.23 LUFS
// and -6.77 dB read as -11.2 and -6.8.
void PlayMeasured(World& w)
{
  w.player.SetSongLevel(QStringLiteral("loud.mp3"), SongLevel{-11.23, -6.77});
  w.player.SetSongLevel(QStringLiteral("quiet.mp3"), SongLevel{-30.0, 12.0});
  w.player.Open(w.form.File1.Path() + QStringLiteral("/loud.mp3"));
}

const auto kOn = [](World& w) { w.player.SetLeveling(true); };
const auto kOnPlaying = [](World& w) {
  w.player.SetLeveling(true);
  PlayMeasured(w);
};

const LevelCase kCases[] = {
    {"OffAtFirst", [](World&) {}, ".level", "level \u203A off", false, ""},
    {"OnSwitchesItOnAndSavesIt", [](World&) {}, ".level on", "level \u203A on", true, "on"},
    {"OnInAnyCase", [](World&) {}, ".LEVEL ON", "level \u203A on", true, "on"},
    {"OffSwitchesItOffAndSavesIt", kOn, ".level off", "level \u203A off", false, "off"},
    {"SaysTheSongsLoudnessAndGain", kOnPlaying, ".level", "level \u203A on \u00B7 -11.2 LUFS, -6.8 dB", true, ""},
    {"APositiveGainHasItsSign",
     [](World& w) {
       kOnPlaying(w);
       // Opened after the loud song, so the reply must follow the song that is open now.
       w.player.Open(w.form.File1.Path() + QStringLiteral("/quiet.mp3"));
     },
     ".level", "level \u203A on \u00B7 -30.0 LUFS, +12.0 dB", true, ""},
    {"ASongNotMeasuredYet",
     [](World& w) {
       w.player.SetLeveling(true);
       // This song has no level set, hence "measuring" in place of the numbers.
       w.player.Open(w.form.File1.Path() + QStringLiteral("/other.mp3"));
     },
     ".level", "level \u203A on \u00B7 measuring", true, ""},
    {"NoSongNoMeasure", kOn, ".level", "level \u203A on", true, ""},
    {"OffSaysNoMeasure", PlayMeasured, ".level", "level \u203A off", false, ""},
    {"NotWithTwoBlanks", [](World&) {}, ".level  on", nullptr, false, ""},
    {"NotWithMore", [](World&) {}, ".level on now", nullptr, false, ""},
};

class Level : public ::testing::TestWithParam<LevelCase> {
protected:
  void SetUp() override
  {
    w.Listen();
    w.Library({QStringLiteral("loud.mp3"), QStringLiteral("quiet.mp3"), QStringLiteral("other.mp3")});
  }
  World w;
};

TEST_P(Level, Commands)
{
  const LevelCase& c = GetParam();
  c.before(w);
  w.Owner(QString::fromUtf8(c.line));
  QStringList expected;
  // A null reply leaves the list empty, and the match then demands that nothing was said.
  if (c.reply)
    expected << QString::fromUtf8(c.reply);
  EXPECT_THAT(w.Replies(), ElementsAreArray(expected));
  EXPECT_EQ(w.player.Leveling(), c.levelingAfter);
  EXPECT_EQ(w.settings.GetSetting(kSettingsApp, kPlayerSection, kLevelKey), QString::fromUtf8(c.saved));
}

INSTANTIATE_TEST_SUITE_P(Cases, Level, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(LevelMembers, AnotherMembersLevelLinesAreIgnored)
{
  World w;
  w.Listen();
  for (const char* line : {".level on", ".level", ".level off"})
    w.Member(QStringLiteral("Guest"), QString::fromUtf8(line));
  EXPECT_TRUE(w.Replies().isEmpty());
  EXPECT_FALSE(w.player.Leveling());
}

TEST(LevelStartup, TheSavedLevelingIsTheStartsLeveling)
{
  for (const bool on : {true, false}) {
    World w;
    // Saved before Load, which hands the value to the player. Running both values rules out a
    // fixed default.
    w.settings.SaveSetting(kSettingsApp, kPlayerSection, kLevelKey, on ? QStringLiteral("on") : QStringLiteral("off"));
    ASSERT_TRUE(w.Load());
    EXPECT_EQ(w.player.Leveling(), on);
  }
}

} // namespace
