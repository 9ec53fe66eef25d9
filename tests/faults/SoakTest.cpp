// A long run on the virtual clock: a hundred thousand random lines from the owner and from other
// members, with songs that end, repeat and are skipped. Throughout, another member's line makes the
// owner say nothing, exactly one mode listens, and everything the owner posts is a reply; at the end
// the directory, its setting and the list are what the owner last chose. The resident memory after
// the first tenth of the lines and at the end is written to the test's output (in the sanitizer
// build it includes the quarantine of freed memory, so it is reported, not judged); leaks are
// LeakSanitizer's to find when the test program ends.

#include "support/World.h"

#include "commands/library/Directory.h"
#include "engine/CommandTable.h"
#include "form/Replies.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

namespace {

const std::array kMembers{"Alice", "owner", "Owner ", "Bob", "OWNER"};
const std::array kArguments{"",    "a",  "song", "o", "abba", "1",  "2", "3",    "0",  "50",
                            "100", "-5", "1.5",  "x", "den",  "zz", "e", "Song", "  ", "1e9"};
const std::array kExtraWords{".cancel", ".yes", ".no", "hello", ".PLAY a", ".Stop"};

constexpr int kLines = 100000;

/** This process's resident memory in kB, from /proc; 0 where there is none. */
long ResidentKilobytes()
{
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:"))
      return std::stol(line.substr(6));
  return 0;
}

class Soak : public ::testing::Test {
protected:
  void SetUp() override
  {
    w.player.SetDefaultLength(2.0);
    ASSERT_TRUE(w.Load());
    music = w.Library({QStringLiteral("abba.mp3"), QStringLiteral("song one.mp3"), QStringLiteral("song two.mp3"),
                       QStringLiteral("Song Three.mp3"), QStringLiteral("holiday.mp3"), QStringLiteral("a.mp3"),
                       QStringLiteral("broken.mp3")});
    other = w.Library({QStringLiteral("other.mp3")});
    w.player.MarkBroken(QStringLiteral("broken.mp3"));
    w.Owner(QStringLiteral(".dir ") + music);
  }

  QString Pick(std::mt19937& random)
  {
    const std::size_t words = CommandTable().size() + kExtraWords.size();
    const std::size_t i = random() % words;
    QString line = i < CommandTable().size() ? QString::fromUtf16(CommandTable()[i].word)
                                             : QString::fromUtf8(kExtraWords[i - CommandTable().size()]);
    if (i < CommandTable().size() && CommandTable()[i].letter != 0) {
      if (random() % 10 == 0)
        return line + u' ' + (random() % 2 ? music : other);
      line += u' ' + QString::fromUtf8(kArguments[random() % kArguments.size()]);
    }
    return line;
  }

  int ScanningModes() const { return int(w.chat1.Scanning()) + int(w.chat2.Scanning()) + int(w.chat3.Scanning()); }

  World w;
  QString music;
  QString other;
};

TEST_F(Soak, AHundredThousandRandomLinesObeyOnlyTheOwnerAndLoseNothing)
{
  std::mt19937 random(7);
  int memberLines = 0;
  long residentAfterTenth = 0;
  for (int n = 0; n < kLines; ++n) {
    if (n == kLines / 10)
      residentAfterTenth = ResidentKilobytes();
    QString line = Pick(random);
    const bool byOwner = random() % 5 < 3;
    w.ClearLines();
    if (byOwner) {
      // The run goes on to the end: the owner never confirms an exit.
      if (line == u".yes")
        line = QStringLiteral(".no");
      w.Owner(line);
      for (const RoomLine& shown : w.Lines()) {
        if (shown.speaker == World::kOwner && shown.text != line) {
          ASSERT_TRUE(shown.text.startsWith(QStringLiteral("<font color=\"#106090\">"))) << shown.text.toStdString();
        }
      }
    } else {
      ++memberLines;
      w.Member(QString::fromUtf8(kMembers[random() % kMembers.size()]), line);
      for (const RoomLine& shown : w.Lines()) {
        ASSERT_NE(shown.speaker, World::kOwner)
            << "after a member's " << line.toStdString() << ": " << shown.text.toStdString();
      }
    }
    ASSERT_EQ(ScanningModes(), 1) << "after " << line.toStdString();
    if (random() % 50 == 0)
      w.Run(static_cast<double>(random() % 4000) / 1000.0); // songs end, repeat, a refused room times out
  }
  ASSERT_GT(memberLines, kLines / 4);
  const long residentAtEnd = ResidentKilobytes();
  std::cout << "resident memory after " << kLines / 10 << " lines: " << residentAfterTenth << " kB, after " << kLines
            << ": " << residentAtEnd << " kB\n";

  // Back to command mode, whichever mode the last line left.
  w.Owner(QStringLiteral(".cancel"));
  w.Owner(QStringLiteral(".no"));
  w.Owner(QStringLiteral(".dir ") + music);
  w.ClearLines();
  w.Owner(QStringLiteral(".count"));
  w.Owner(QStringLiteral(".curdir"));
  EXPECT_EQ(w.Replies(),
            (QStringList{QStringLiteral("total mp3s \u203A 7"), QStringLiteral("dir \u203A ") + music + u'/'}));
  EXPECT_EQ(w.settings.GetSetting(kSettingsApp, kDirectorySection, kDirectoryKey), music + u'/');
  EXPECT_FALSE(w.form.unloaded);
}

} // namespace
