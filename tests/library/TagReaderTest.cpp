/*
 * Checks the tag reader against files the tests build themselves in temporary folders. Each test
 * writes or creates a file, names it with SetTagFile, and then calls getters that take no path, so
 * the order matters: SetTagFile has to come before the reads it is meant for. The parameterized
 * suite covers how the bytes of a tag become text. The single tests after it cover finding,
 * opening and closing the file, what is refused, and very large files.
 */
#include "commands/library/TagReader.h"

#include "TagFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Expected from every field when the file has no tag at all, as opposed to a tag whose field is
// blank.
const QString kNone = QStringLiteral("[none]");
const QString kNa = QStringLiteral("n/a");

struct ReadCase {
  const char* name;
  QByteArray file;
  QString title;
  QString album;
  QString year;
  QString comment;
};

class TagReaderRead : public ::testing::TestWithParam<ReadCase> {
protected:
  // GoogleTest builds a new fixture for each case, so every case writes song.mp3 into an empty
  // folder of its own, removed with the fixture.
  QTemporaryDir dir;
};

TEST_P(TagReaderRead, ReadsEachFieldFromTheLast128Bytes)
{
  const ReadCase& c = GetParam();
  const QString path = dir.path() + QStringLiteral("/song.mp3");
  WriteFile(path, c.file);
  SetTagFile(path);
  EXPECT_EQ(TagTitle(), c.title);
  EXPECT_EQ(TagAlbum(), c.album);
  EXPECT_EQ(TagYear(), c.year);
  EXPECT_EQ(TagComment(), c.comment);
}

const TagFields kSong{"My Song", "The Artist", "Best Of", "1999", "Great"};

// The marker must sit exactly 128 bytes before the end. AfterTheAudio is 1128 bytes long, so its
// tag starts at 1000; TagNotAtTheEnd is 129 bytes, so its last 128 begin with "AG" and nothing is
// found. The lambda turns each case's name into part of the test's name, so names must be unique
// and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, TagReaderRead,
    ::testing::Values(
        ReadCase{"AfterTheAudio", Audio() + TagBlock(kSong), "My Song", "Best Of", "1999", "Great"},
        ReadCase{"TheTagAlone", TagBlock(kSong), "My Song", "Best Of", "1999", "Great"},
        ReadCase{"TooShort", TagBlock(kSong).left(127), kNone, kNone, kNone, kNone},
        ReadCase{"Empty", QByteArray(), kNone, kNone, kNone, kNone},
        ReadCase{"NoMarker", Audio() + TagBlock(kSong).replace(0, 3, "tag"), kNone, kNone, kNone, kNone},
        // A tag somewhere else than at the very end is no tag.
        ReadCase{"TagNotAtTheEnd", TagBlock(kSong) + "x", kNone, kNone, kNone, kNone},
        ReadCase{"Blank", Audio() + TagBlock({"", "", "", "    ", ""}), kNa, kNa, kNa, kNa},
        // Spaces go at both ends, none inside.
        ReadCase{"Padded", TagBlock({"  Two  Words  ", "", " A", "19 9", "x  y"}), "Two  Words", "A", "19 9", "x  y"},
        // Zero bytes are no spaces: they stay, and an all-zero field is not blank.
        ReadCase{"ZeroPadded", TagBlock({QByteArray("Zero") + QByteArray(26, '\0'), "", QByteArray(30, '\0'), "", ""}),
                 QStringLiteral("Zero") + QString(26, QChar(0)), QString(30, QChar(0)), kNa, kNa},
        // The comment is all 30 bytes, the last one included.
        ReadCase{"TrackByte", TagBlock({"", "", "", "", QByteArray("Nice") + QByteArray(25, ' ') + "7"}), kNa, kNa, kNa,
                 QStringLiteral("Nice") + QString(25, u' ') + u'7'},
        // Each byte is a character of the ANSI code page (1252).
        ReadCase{"CodePage", TagBlock({"Caf\xE9 \x9B", "", "\x93quoted\x94", "", ""}),
                 QStringLiteral("Caf\u00E9 \u203A"), QStringLiteral("\u201Cquoted\u201D"), kNa, kNa}),
    [](const ::testing::TestParamInfo<ReadCase>& tested) { return std::string(tested.param.name); });

TEST(TagReader, FindsTheFileWhateverTheCaseOfItsName)
{
  QTemporaryDir dir;
  WriteFile(dir.path() + QStringLiteral("/My Song.MP3"), Audio() + TagBlock(kSong));
  // Only the file's own name differs in case; the folder is spelled as it is on disk.
  SetTagFile(dir.path() + QStringLiteral("/my song.mp3"));
  EXPECT_EQ(TagTitle(), QStringLiteral("My Song"));
}

TEST(TagReader, AMissingFileHasNoTagAndIsReportedOnce)
{
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/gone.mp3");
  SetTagFile(path);
  ::testing::internal::CaptureStderr();
  const QStringList fields{TagTitle(), TagAlbum(), TagYear(), TagComment()};
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(fields, QStringList(4, kNone));
  // Four reads were captured together, so comparing the whole text also fails if a second read
  // reports the file again.
  EXPECT_EQ(err, "tunzel: library: open(" + path.toStdString() + ") (No such file or directory)\n");
}

TEST(TagReader, EveryReadOpensTheFileAfreshAndClosesIt)
{
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/song.mp3");
  WriteFile(path, Audio() + TagBlock({"First"}));
  SetTagFile(path);
  const auto openFiles = [] { return QDir(QStringLiteral("/proc/self/fd")).count(); };
  const auto before = openFiles();
  EXPECT_EQ(TagTitle(), QStringLiteral("First"));
  // An unchanged count of descriptors shows that the read left none open.
  EXPECT_EQ(openFiles(), before);

  // Both versions are 1128 bytes long and SetTagFile is not called again, so only reading the
  // content anew can give the second title.
  WriteFile(path, Audio() + TagBlock({"Second"}));
  EXPECT_EQ(TagTitle(), QStringLiteral("Second"));
  EXPECT_EQ(openFiles(), before);
}

// A FIFO would wait for a writer for ever, a device for its data; neither is read, and nothing waits.
TEST(TagReader, OnlyARegularFileIsRead)
{
  QTemporaryDir dir;
  const QString fifo = dir.path() + QStringLiteral("/fifo.mp3");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString folder = dir.path() + QStringLiteral("/folder.mp3");
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const QString& path : {fifo, folder, QStringLiteral("/dev/zero")}) {
    SCOPED_TRACE(path.toStdString());
    SetTagFile(path);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(TagTitle(), kNone);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), ::testing::HasSubstr("not a regular file"));
  }
}

// Only the last 128 bytes are read, wherever they lie: a file of 5 GB (sparse, so it takes no room).
TEST(TagReader, AFileOfAnySizeIsReadAtItsEnd)
{
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/long.mp3");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // 5368709120 bytes, beyond what 32 bits can count, so an offset cut to 32 bits would miss the
  // tag. The LL suffix keeps the shift itself from overflowing an int.
  constexpr qint64 kSize = 5LL << 30;
  ASSERT_TRUE(file.resize(kSize - 128));
  ASSERT_TRUE(file.seek(kSize - 128));
  ASSERT_EQ(file.write(TagBlock(kSong)), 128);
  // QFile buffers what is written; closing puts the tag on disk before the reader opens the file.
  file.close();
  SetTagFile(path);
  EXPECT_EQ(TagTitle(), QStringLiteral("My Song"));
  EXPECT_EQ(TagComment(), QStringLiteral("Great"));
}

} // namespace
