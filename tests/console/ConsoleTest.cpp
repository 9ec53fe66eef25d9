/*
 * Runs the whole program through the Console helper: each Run starts it, types the given lines and
 * closes its input, and the test then checks the exit code, both output streams and the files left
 * behind. Replies() picks the program's answers out of the output, with the load line first and
 * the unload line last. Tests that call Run twice on one Console check what the settings carry
 * over a restart, so the order of their runs matters.
 */
#include "support/Console.h"

#include <QDir>
#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

const QString kPrefix = QStringLiteral("Owner:\t<font color=\"#106090\">-\u203A ");

QStringList Replies(const QStringList& out)
{
  // What the owner typed also shows as "Owner:\t...", but without the font tag, so lines such as
  // "Owner:\t.count" are dropped here and have to be looked for in the full output.
  QStringList replies;
  for (const QString& line : out)
    if (line.startsWith(kPrefix))
      replies << line.mid(kPrefix.size());
  return replies;
}

TEST(Console, ANewUserSetsTheDirectoryAndCountsAcrossARestart)
{
  Console console;
  const QString music = console.Folder(QStringLiteral("Music"));
  // With the folder made below there are five entries, of which three count: b.mp3, A.MP3 and
  // .hidden.mp3. The ending matches in either case and hidden files are included, while notes.txt
  // and the directory sub.mp3 are not.
  for (const char* name : {"b.mp3", "A.MP3", ".hidden.mp3", "notes.txt"})
    QFile(music + u'/' + QString::fromUtf8(name)).open(QIODevice::WriteOnly);
  QDir().mkpath(music + QStringLiteral("/sub.mp3"));

  console.Run({QStringLiteral(".dir ") + music, QStringLiteral(".count"), QStringLiteral(".COUNT"),
               QStringLiteral(".count "), QStringLiteral("/as Alice .count"), QStringLiteral(".curdir"),
               QStringLiteral(".dir /nonexistent")});
  ASSERT_TRUE(console.finished);
  EXPECT_EQ(console.exitCode, 0);
  EXPECT_THAT(console.err.toStdString(), HasSubstr(".dir"));
  const QStringList replies = Replies(console.out);
  // Seven is the load line, five answers and the unload line; the check also guards first() and
  // last() against an empty list. Of the four lines that hold .count in some form, only two are
  // answered.
  ASSERT_GE(replies.size(), 7);
  EXPECT_THAT(replies.first().toStdString(), HasSubstr("tunzel by morvo \u00B7 load ["));
  // The answer to .dir shows the path in lower case, while .curdir gives it back as typed; both
  // add the closing slash.
  EXPECT_THAT(replies.mid(1, 5),
              ElementsAre(QStringLiteral("mp3 directory \u203A ") + music.toLower() + u'/', u"total mp3s \u203A 3",
                          u"total mp3s \u203A 3", QStringLiteral("dir \u203A ") + music + u'/',
                          u"error \u203A invalid directory"));
  EXPECT_THAT(replies.last().toStdString(), HasSubstr("tunzel by morvo \u00B7 unload ["));
  EXPECT_THAT(console.out, Contains(QStringLiteral("Alice:\t.count")));

  // A second start with the same settings. The count is still 3, so the folder was remembered and
  // the refused .dir /nonexistent did not replace it.
  console.Run({QStringLiteral(".count")});
  EXPECT_THAT(Replies(console.out), Contains(u"total mp3s \u203A 3"));
  EXPECT_THAT(console.err.toStdString(), ::testing::Not(HasSubstr("no MP3 directory")));
}

TEST(Console, ClosedInputEndsAtOnceWithTheUnloadLine)
{
  Console console;
  console.Run({});
  ASSERT_TRUE(console.finished);
  EXPECT_EQ(console.exitCode, 0);
  const QStringList replies = Replies(console.out);
  // No line was typed, so only the load and unload lines are left.
  ASSERT_EQ(replies.size(), 2);
  EXPECT_THAT(replies.last().toStdString(), HasSubstr("unload"));
}

TEST(Console, WrongOptionsAreRefusedWithUsage)
{
  Console console;
  console.Run({}, {QStringLiteral("--no-such-option")});
  EXPECT_EQ(console.exitCode, 2);
  EXPECT_THAT(console.err.toStdString(), HasSubstr("--screen-name"));
  // Not even the load line is written: the refusal and the usage go to standard error alone.
  EXPECT_THAT(console.out, IsEmpty());
}

TEST(Console, TheConsoleCommandsSpeakForTheClient)
{
  Console console;
  // The first .count falls between /signoff and /signon, and only one of the two gets an answer.
  // The doubled slash says a line that begins with a slash instead of giving a console command.
  console.Run({QStringLiteral("/signoff"), QStringLiteral(".count"), QStringLiteral("/signon Owner"),
               QStringLiteral("//hello"), QStringLiteral("/wait 0.2"), QStringLiteral(".count")},
              {QStringLiteral("--room"), QStringLiteral("den")});
  ASSERT_TRUE(console.finished);
  EXPECT_THAT(console.out, Contains(QStringLiteral("Owner:\t/hello")));
  EXPECT_EQ(Replies(console.out).count(u"total mp3s \u203A 0"), 1);
}

// What the owner wrote into the settings file by hand, with lines the program cannot read.
TEST(Console, ASettingsFileWithUnreadableLinesKeepsItsBytesUntilTheDirectoryChanges)
{
  Console console;
  const QString music = console.Folder(QStringLiteral("Music"));
  QFile(music + QStringLiteral("/a.mp3")).open(QIODevice::WriteOnly);
  const QString folder = console.Folder(QStringLiteral("config")) + QStringLiteral("/tunzel");
  QDir().mkpath(folder);
  QFile ini(folder + QStringLiteral("/tunzel.ini"));
  const QByteArray written = "; my notes\r\n"
                             "homepage=https://example.org/me\r\n"
                             "this line has no equals sign\r\n"
                             "room=den\n"
                             "[directory]\n"
                             "current=/no/such/folder/\n"
                             "\xC3\x28=not UTF-8\n"
                             "[broken\n"
                             "under=the broken header\n";
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ASSERT_EQ(ini.write(written), written.size());
  ini.close();
  const auto read = [&] {
    QFile file(folder + QStringLiteral("/tunzel.ini"));
    // The fallback text equals neither expected content, so a file that is missing or cannot be
    // opened fails the comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
  };

  // This .dir names the folder the file already holds, and it does not exist, so there is nothing
  // new to store and the bytes must stay the same.
  console.Run({QStringLiteral(".curdir"), QStringLiteral(".count"), QStringLiteral(".dir /no/such/folder")});
  ASSERT_TRUE(console.finished);
  EXPECT_EQ(console.exitCode, 0);
  ASSERT_FALSE(Replies(console.out).isEmpty());
  // The readable lines take effect despite the bad ones: the homepage appears in the load line.
  EXPECT_THAT(Replies(console.out).first().toStdString(), HasSubstr("https://example.org/me"));
  EXPECT_THAT(Replies(console.out), Contains(u"dir \u203A /no/such/folder/"));
  EXPECT_THAT(console.out, Contains(QStringLiteral("Owner:\t.count")));
  EXPECT_THAT(console.err.toStdString(), HasSubstr("line 3 cannot be read; the file is left as it is"));
  EXPECT_EQ(read(), written);

  console.Run({QStringLiteral(".dir ") + music, QStringLiteral(".curdir")});
  ASSERT_TRUE(console.finished);
  EXPECT_THAT(Replies(console.out), Contains(QStringLiteral("dir \u203A ") + music + u'/'));
  EXPECT_THAT(console.err.toStdString(), HasSubstr("the 4 lines that could not be read are left out"));
  // The rewrite keeps the note, the readable keys and their order, drops the four unreadable
  // lines, and ends every line with a plain newline, also those that had "\r\n".
  EXPECT_EQ(read(), "; my notes\n"
                    "homepage=https://example.org/me\n"
                    "room=den\n"
                    "[directory]\n"
                    "current=" +
                        music.toUtf8() + "/\n");
}

} // namespace

namespace {

// The folder is read on a thread of its own: the program that ends in the middle of the read (its
// input closed right after the .dir) stops the read and ends as it always does, the folder
// remembered; the start with it answers orders at once and counts once the list is in place.
TEST(Console, EndsCleanlyInTheMiddleOfAReadAndCountsAfterARestart)
{
  Console console;
  const QString music = console.Folder(QStringLiteral("Big"));
  // The files stay empty, as they are counted without being played; their number is what makes the
  // read long enough to be interrupted.
  for (int i = 0; i < 20000; ++i)
    QFile(music + QStringLiteral("/song %1.mp3").arg(i)).open(QIODevice::WriteOnly);

  console.Run({QStringLiteral(".dir ") + music});
  ASSERT_TRUE(console.finished);
  EXPECT_EQ(console.exitCode, 0) << console.err.toStdString();
  EXPECT_THAT(Replies(console.out).last().toStdString(), HasSubstr("tunzel by morvo \u00B7 unload ["));

  // The folder was remembered when .dir took it, before its reading ended.
  console.Run({QStringLiteral(".mute"), QStringLiteral(".count")});
  ASSERT_TRUE(console.finished);
  EXPECT_EQ(console.exitCode, 0) << console.err.toStdString();
  const QStringList replies = Replies(console.out);
  // At least the load line, two answers and the unload line. mid(1, 2) skips the load line, and
  // the full 20000 shows that .count did not answer from a half-read list.
  ASSERT_GE(replies.size(), 4);
  EXPECT_THAT(replies.mid(1, 2), ElementsAre(u"sound muted", u"total mp3s \u203A 20000"));
}

} // namespace
