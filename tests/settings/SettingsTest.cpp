/*
 * Checks how settings are read from and written to an INI file, using QSettings as the yardstick
 * for the format. The fixture gives each test its own temporary folder, and the tests compare both
 * the values read back and the exact bytes on disk. The later tests make saving fail, by a full
 * disk or by a path that holds no usable file, and expect a false result with the old content
 * untouched. A failed save is reported once, and the next one that succeeds withdraws the notice.
 */
#include "commands/library/Directory.h"
#include "support/FullFileSystem.h"
#include "support/QStringPrinter.h"
#include "system/settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using platform::Settings;

const QString kApp = kSettingsApp;

class SettingsFile : public ::testing::Test {
protected:
  // Stands in a marker text for a file that cannot be opened, so that a failed comparison shows
  // this rather than an empty file.
  QByteArray Bytes() const
  {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
  }
  // The assertions need a function returning void, and a failure leaves only this helper, not the
  // calling test.
  void Write(const QByteArray& bytes) const
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }

  // The order of these three members matters: the path is built from the folder and the settings
  // from the path. No file exists until a test makes one.
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("tunzel.ini"));
  Settings settings{path};
};

// Texts a directory, an address or a name can hold, each of which the INI format must escape or quote.
const QString kValues[] = {
    QStringLiteral("/home/me/music/"),
    QStringLiteral("/music/a, b; c = d/"),
    QStringLiteral("  leading and trailing  "),
    QStringLiteral("@at the start"),
    QStringLiteral("@@twice"),
    QStringLiteral("quote \" backslash \\ slash /"),
    QStringLiteral("tab\tline\nreturn\rbell\abyte\x01"
                   "1f and del\x7f"
                   "a"),
    QStringLiteral("\u00FCn\u00EFc\u00F8d\u00E9 \u65E5\u672C \U0001F3B5 \u0085\u009B"),
    QStringLiteral("[looks like a section]"),
    QStringLiteral("; looks like a comment"),
    QStringLiteral("#hash"),
    QStringLiteral(""),
    QString(u'\0') + QStringLiteral("7 after a zero"),
};

TEST_F(SettingsFile, ReadsWhatQSettingsWroteAndWritesWhatQSettingsReads)
{
  for (const QString& value : kValues) {
    QFile::remove(path);
    {
      // The inner block ends the life of this object, whose destructor writes the file, before the
      // settings are read below.
      QSettings qt(path, QSettings::IniFormat);
      qt.setValue(QStringLiteral("homepage"), value);
      qt.setValue(QStringLiteral("directory/current"), value);
    }
    // One Settings object serves all values, so it must notice that the file was replaced from
    // outside. A key without a group is read through Option.
    EXPECT_EQ(settings.Option(QStringLiteral("homepage")), value) << Bytes().toStdString();
    EXPECT_EQ(settings.GetSetting(kApp, kDirectorySection, kDirectoryKey), value) << Bytes().toStdString();

    // Removed again, so that what QSettings reads next was written by SaveSetting alone.
    QFile::remove(path);
    ASSERT_TRUE(settings.SaveSetting(kApp, kDirectorySection, kDirectoryKey, value));
    const QSettings qt(path, QSettings::IniFormat);
    EXPECT_EQ(qt.status(), QSettings::NoError) << Bytes().toStdString();
    EXPECT_EQ(qt.value(QStringLiteral("directory/current")).toString(), value) << Bytes().toStdString();
  }
}

TEST_F(SettingsFile, HalfACharacterIsStoredAsItIs)
{
  // A high surrogate followed by a letter and a low one at the end: neither has a valid UTF-8
  // form, and a plain conversion would replace them.
  const QString value = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00);
  ASSERT_TRUE(settings.SaveSetting(kApp, kDirectorySection, kDirectoryKey, value));
  EXPECT_EQ(settings.GetSetting(kApp, kDirectorySection, kDirectoryKey), value);
}

TEST_F(SettingsFile, ACorruptFileIsLeftAsItIsUntilASettingChangesAndThenKeepsWhatCouldBeRead)
{
  // Mixes line ends and holds a line without an equals sign, bytes that are not UTF-8 and a header
  // without its closing bracket, with readable keys around them.
  const QByteArray corrupt = "; the owner's own notes\r\n"
                             "homepage=https://example.org/me\r\n"
                             "no equals sign on this line\r\n"
                             "[directory]\n"
                             "current=/music/old/\n"
                             "\xff\xfe not text=1\n"
                             "[irc\n"
                             "tls=true\n"
                             "[General]\n"
                             "room=den\n"
                             "[other]\n"
                             "kept=yes\n";
  Write(corrupt);
  // Keys above the first header and keys under [General] are both read as having no section.
  EXPECT_EQ(settings.Option(QStringLiteral("homepage")), QStringLiteral("https://example.org/me"));
  EXPECT_EQ(settings.Option(QStringLiteral("room")), QStringLiteral("den"));
  EXPECT_EQ(settings.Option(QStringLiteral("tls"), QStringLiteral("unset")), QStringLiteral("unset"))
      << "a key under a header that cannot be read belongs to no known section";
  EXPECT_EQ(settings.GetSetting(kApp, kDirectorySection, kDirectoryKey), QStringLiteral("/music/old/"));
  // Saving what is stored already is no change.
  EXPECT_TRUE(settings.SaveSetting(kApp, kDirectorySection, kDirectoryKey, QStringLiteral("/music/old/")));
  EXPECT_EQ(Bytes(), corrupt);

  ASSERT_TRUE(settings.SaveSetting(kApp, kDirectorySection, kDirectoryKey, QStringLiteral("/music/new/")));
  // The rewrite keeps the comment and the readable keys in their order and turns every line end
  // into a bare newline. The unreadable lines go, and tls goes with its broken header.
  EXPECT_EQ(Bytes(), QByteArray("; the owner's own notes\n"
                                "homepage=https://example.org/me\n"
                                "[directory]\n"
                                "current=/music/new/\n"
                                "[General]\n"
                                "room=den\n"
                                "[other]\n"
                                "kept=yes\n"));
  const QSettings qt(path, QSettings::IniFormat);
  EXPECT_EQ(qt.status(), QSettings::NoError);
  EXPECT_EQ(qt.value(QStringLiteral("room")).toString(), QStringLiteral("den"));
  EXPECT_EQ(qt.value(QStringLiteral("other/kept")).toString(), QStringLiteral("yes"));
}

TEST_F(SettingsFile, ANewKeyJoinsItsSectionAndTheLastOfTwiceWrittenKeysIsTheOneChanged)
{
  // The section appears twice, and reading takes the later value, /b/. Saving /c/ changes that one
  // and drops the earlier /a/, the new key goes to the end of the later section, and an unknown
  // section is added at the end of the file.
  Write("[directory]\ncurrent=/a/\nother=1\n[more]\nx=2\n[directory]\ncurrent=/b/\n");
  EXPECT_EQ(settings.GetSetting(kApp, kDirectorySection, kDirectoryKey), QStringLiteral("/b/"));
  ASSERT_TRUE(settings.SaveSetting(kApp, kDirectorySection, kDirectoryKey, QStringLiteral("/c/")));
  ASSERT_TRUE(settings.SaveSetting(kApp, kDirectorySection, QStringLiteral("new"), QStringLiteral("n")));
  ASSERT_TRUE(settings.SaveSetting(kApp, QStringLiteral("fresh"), QStringLiteral("k"), QStringLiteral("v")));
  EXPECT_EQ(Bytes(), QByteArray("[directory]\nother=1\n[more]\nx=2\n[directory]\ncurrent=/c/\nnew=n\n[fresh]\nk=v\n"));
}

// A full disk: every write of the new file fails. The old file must stay as it was, to the byte, and
// the failure be said once on standard error and once to the status bar, until a save succeeds.
TEST(FullDisk, ASaveThatDoesNotFitKeepsTheOldFileAndSaysSoOnce)
{
  FullFileSystem disk;
  if (!disk.Mounted())
    GTEST_SKIP() << disk.WhyNot().toStdString();
  const QString path = disk.Path() + QStringLiteral("/tunzel/tunzel.ini");
  Settings settings(path);
  QStringList notices;
  settings.SetNoticeHandler([&notices](const QString& notice) { notices << notice; });
  ASSERT_TRUE(settings.SaveSetting(kApp, kDirectorySection, kDirectoryKey, QStringLiteral("/music/old/")));
  // An empty section name stores the key at the top level, where Option finds it.
  ASSERT_TRUE(
      settings.SaveSetting(kApp, QString(), QStringLiteral("homepage"), QStringLiteral("https://example.org/me")));
  ASSERT_TRUE(
      settings.SaveSetting(kApp, QStringLiteral("irc"), QStringLiteral("server"), QStringLiteral("irc.example.org")));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray before = file.readAll();
  file.close();
  EXPECT_THAT(notices, ::testing::IsEmpty());

  ASSERT_TRUE(disk.Fill());
  ::testing::internal::CaptureStderr();
  // Two failures in a row, to show that only the first is reported. An assertion that left the
  // test here would leave standard error captured.
  EXPECT_FALSE(settings.SaveSetting(kApp, kDirectorySection, kDirectoryKey, QStringLiteral("/music/new/")));
  EXPECT_FALSE(settings.SaveSetting(kApp, kDirectorySection, kDirectoryKey, QStringLiteral("/music/newer/")));
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);
  file.close();
  // The refused value must not linger in memory either.
  EXPECT_EQ(settings.GetSetting(kApp, kDirectorySection, kDirectoryKey), QStringLiteral("/music/old/"));
  // Hidden files are listed too, so a leftover with a leading dot would show.
  EXPECT_EQ(QDir(disk.Path() + QStringLiteral("/tunzel")).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("tunzel.ini")})
      << "no half-written new file is left behind";
  // The pattern has to match the whole text, so a second message would fail it.
  EXPECT_THAT(said, ::testing::MatchesRegex("tunzel: settings: write\\(.*tunzel.ini\\) \\(No space left on device\\); "
                                            "settings are not saved\n"));
  EXPECT_THAT(notices, ::testing::ElementsAre(u"settings not saved: No space left on device"));

  disk.Free();
  // The first save that succeeds sends an empty notice, which takes back the earlier one.
  ASSERT_TRUE(settings.SaveSetting(kApp, kDirectorySection, kDirectoryKey, QStringLiteral("/music/new/")));
  EXPECT_EQ(settings.GetSetting(kApp, kDirectorySection, kDirectoryKey), QStringLiteral("/music/new/"));
  EXPECT_EQ(settings.Option(QStringLiteral("homepage")), QStringLiteral("https://example.org/me"));
  EXPECT_EQ(settings.GetSetting(kApp, QStringLiteral("irc"), QStringLiteral("server")),
            QStringLiteral("irc.example.org"));
  EXPECT_THAT(notices, ::testing::ElementsAre(u"settings not saved: No space left on device", u""));
}

struct NoStore {
  const char* name;
  void (*make)(const QString& path);
};

void PrintTo(const NoStore& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class NotASettingsFile : public SettingsFile, public ::testing::WithParamInterface<NoStore> {};

TEST_P(NotASettingsFile, ReadsAsEmptyWithoutWaitingAndIsNeverReplaced)
{
  GetParam().make(path);
  // Asking for the status does not open the path, so it cannot block on a fifo. It also fails if
  // the store was not created.
  struct stat before {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
  // Opening a fifo for reading normally waits for a writer, and there is none here.
  EXPECT_EQ(settings.Option(QStringLiteral("homepage"), QStringLiteral("default")), QStringLiteral("default"));
  EXPECT_EQ(settings.GetSetting(kApp, kDirectorySection, kDirectoryKey, QStringLiteral("none")),
            QStringLiteral("none"));
  EXPECT_FALSE(settings.SaveSetting(kApp, kDirectorySection, kDirectoryKey, QStringLiteral("/music/")));
  struct stat after {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
  // A new file renamed over the path would have another inode, and writing in place would change
  // the size.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_size, before.st_size);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, NotASettingsFile,
    ::testing::Values(NoStore{"Fifo", [](const QString& path) { ::mkfifo(QFile::encodeName(path).constData(), 0644); }},
                      NoStore{"Folder",
                              [](const QString& path) { ::mkdir(QFile::encodeName(path).constData(), 0755); }},
                      NoStore{"TooLarge",
                              [](const QString& path) {
                                // Starts with a readable setting followed by 2 MiB of semicolons.
                                // The test still expects the default, so reading just the
                                // beginning of the file would be noticed.
                                QFile file(path);
                                if (file.open(QIODevice::WriteOnly))
                                  file.write("[directory]\ncurrent=/big/\n" + QByteArray(2 << 20, ';'));
                              }}),
    [](const ::testing::TestParamInfo<NoStore>& c) { return std::string(c.param.name); });

} // namespace
