/*
 * Types .fade lines into a whole test world and compares the reply, the player's crossfade and the
 * saved setting after each. A second test saves a value before loading and expects the player to
 * start with it.
 */
#include "commands/library/Directory.h"
#include "commands/player/Fade.h"
#include "commands/player/Level.h"
#include "form/Replies.h"
#include "support/World.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAreArray;

namespace {

TEST(Fade, SetsSavesAndSaysTheCrossfade)
{
  // The rows run in order on one World, so each starts from the fade the last one left: after
  // .fade 12, the refused lines still find 12 in the player and the settings. A fraction is cut,
  // 2.5 to 2, and off is saved as "0", unlike the empty value before the first change.
  const struct {
    const char* line;
    const char* reply;
    double fade;
    const char* saved;
  } cases[] = {
      {".fade", "fade \u203A off", 0.0, ""},
      {".fade 3", "fade \u203A 3 s", 3.0, "3"},
      {".fade", "fade \u203A 3 s", 3.0, "3"},
      {".fade 12", "fade \u203A 12 s", 12.0, "12"},
      {".fade 13", "error \u203A invalid value", 12.0, "12"},
      {".fade -1", "error \u203A invalid value", 12.0, "12"},
      {".fade x", "error \u203A invalid value", 12.0, "12"},
      {".fade 2.5", "fade \u203A 2 s", 2.0, "2"},
      {".FADE 4", "error \u203A invalid value", 2.0, "2"}, // no lower-case "e": the argument is "ADE 4"
      {".fade 0", "fade \u203A off", 0.0, "0"},
  };
  World w;
  w.Listen();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    w.ClearLines();
    w.Owner(QString::fromUtf8(c.line));
    EXPECT_THAT(w.Replies(), ElementsAreArray({QString::fromUtf8(c.reply)}));
    EXPECT_EQ(w.player.Fade(), c.fade);
    EXPECT_EQ(w.settings.GetSetting(kSettingsApp, kPlayerSection, kFadeKey), QString::fromUtf8(c.saved));
  }
  w.ClearLines();
  // A fade set by another member is ignored without even an error reply.
  w.Member(QStringLiteral("Guest"), QStringLiteral(".fade 5"));
  EXPECT_TRUE(w.Replies().isEmpty());
  EXPECT_EQ(w.player.Fade(), 0.0);
}

TEST(Fade, TheSavedFadeIsTheStartsFade)
{
  World w;
  w.settings.SaveSetting(kSettingsApp, kPlayerSection, kFadeKey, QStringLiteral("7"));
  ASSERT_TRUE(w.Load());
  EXPECT_EQ(w.player.Fade(), 7.0);
}

} // namespace
