/*
 * Builds ID3v2 and ID3v1 tags byte by byte and checks what stream::ReadSongTags and
 * stream::SongTitle make of them. Frames are joined and wrapped by Tag to form the head of a song,
 * while V1 forms its 128-byte tail. The parameterized test hands both pieces over in memory; the
 * last test writes whole files to a temporary folder, so that the lookup by name is covered too.
 */
#include "platform/stream/SongTitle.h"

#include "support/QStringPrinter.h"
#include "support/Tone.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

// Fills from the last byte backwards, so the lowest eight bits end up last: size 300 in 3 bytes
// gives 00 01 2C. Bits beyond `count` bytes are dropped.
QByteArray BigEndian(qsizetype size, int count)
{
  QByteArray bytes(count, '\0');
  for (int i = count - 1; i >= 0; --i) {
    bytes[i] = static_cast<char>(size & 0xFF);
    size >>= 8;
  }
  return bytes;
}

/** A text frame of ID3v2 `version` (2, 3 or 4): `id`, the encoding byte and the text's bytes. */
QByteArray Frame(int version, const QByteArray& id, char encoding, const QByteArray& text)
{
  // The encoding byte counts towards the frame's size, so "SOS" gives a size of 4.
  const QByteArray body = QByteArray(1, encoding) + text;
  if (version == 2)
    return id + BigEndian(body.size(), 3) + body;
  // Version 3 writes the size as plain big-endian and version 4 as syncsafe; both add two flag
  // bytes, which version 2 lacks.
  return id + (version == 3 ? BigEndian(body.size(), 4) : Syncsafe(body.size())) + QByteArray(2, '\0') + body;
}

QByteArray Tag(int version, const QByteArray& frames)
{
  // The zero padding is part of the size in the header, so a reader has to stop at it rather than
  // take it for another frame.
  const QByteArray padded = frames + QByteArray(32, '\0');
  return "ID3" + QByteArray(1, static_cast<char>(version)) + QByteArray(2, '\0') + Syncsafe(padded.size()) + padded;
}

QByteArray V1(const QByteArray& title, const QByteArray& artist)
{
  // The title is filled up with NULs and the artist with blanks, so the reader must strip both
  // kinds. Longer texts are cut at 30 bytes to keep the fields at their fixed offsets.
  QByteArray tag = "TAG" + title.leftJustified(30, '\0', true) + artist.leftJustified(30, ' ', true);
  return tag.leftJustified(128, '\0');
}

QByteArray Utf16(const QString& text)
{
  // The FF FE mark declares little-endian, which the host's own order must match as the code units
  // are copied unchanged. The two zero bytes at the end are a terminator that must not reach the
  // title.
  QByteArray bytes("\xFF\xFE", 2);
  bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  return bytes + QByteArray(2, '\0');
}

struct TagCase {
  const char* name;
  QByteArray head;
  QByteArray tail;
  const char* artist;
  const char* title;
};

// Keeps failure messages to the case's name instead of a dump of the tag bytes.
void PrintTo(const TagCase& c, std::ostream* os) { *os << c.name; }

class SongTagsRead : public ::testing::TestWithParam<TagCase> {};

TEST_P(SongTagsRead, GivesTheArtistAndTheTitle)
{
  const stream::SongTags tags = stream::ReadSongTags(GetParam().head, GetParam().tail);
  EXPECT_EQ(tags.artist, QString::fromUtf8(GetParam().artist));
  EXPECT_EQ(tags.title, QString::fromUtf8(GetParam().title));
}

// As long as an ID3v1 tag but without the leading "TAG", so nothing may be read from it.
const QByteArray kNoV1(128, ' ');

// V2TitleV1Artist shows that each field falls back on its own, with ID3v2 winning where both have
// a title. TruncatedTag keeps 20 bytes, the 10-byte tag header and the 10-byte frame header, so
// the frame promises a text that is not there.
INSTANTIATE_TEST_SUITE_P(
    Tags, SongTagsRead,
    ::testing::Values(
        TagCase{"V23Utf16",
                Tag(3, Frame(3, "TPE1", 1, Utf16(QStringLiteral("ABBA"))) +
                           Frame(3, "TIT2", 1, Utf16(QStringLiteral("Dancing Queen")))),
                kNoV1, "ABBA", "Dancing Queen"},
        TagCase{"V24Utf8",
                Tag(4, Frame(4, "TIT2", 3, "Caf\xC3\xA9 \xE2\x80\x93 live") + Frame(4, "TPE1", 3, "Bj\xC3\xB6rk")),
                kNoV1, "Bj\xC3\xB6rk", "Caf\xC3\xA9 \xE2\x80\x93 live"},
        TagCase{"V22Latin1", Tag(2, Frame(2, "TT2", 0, "Caf\xE9") + Frame(2, "TP1", 0, "Les Gars")), kNoV1, "Les Gars",
                "Caf\xC3\xA9"},
        TagCase{"V1Only", QByteArray("\xFF\xFB\x90\x00", 4), V1("Waterloo", "ABBA"), "ABBA", "Waterloo"},
        TagCase{"V2TitleV1Artist", Tag(3, Frame(3, "TIT2", 0, "SOS")), V1("S.O.S.", "ABBA"), "ABBA", "SOS"},
        TagCase{"ControlsAreBlanks", Tag(3, Frame(3, "TIT2", 0, "one\ntwo\x1B[2J")), kNoV1, "", "one two [2J"},
        TagCase{"NoTags", QByteArray("\xFF\xFB\x90\x00", 4), kNoV1, "", ""},
        TagCase{"TruncatedTag", Tag(3, Frame(3, "TIT2", 0, "Long title")).left(20), kNoV1, "", ""}),
    [](const ::testing::TestParamInfo<TagCase>& param) { return std::string(param.param.name); });

// The stream's title: the tags' "ARTIST - TITLE", or the file's name as on disk without ".mp3".
TEST(SongTitle, IsArtistAndTitleOrTheNameOnDisk)
{
  QTemporaryDir dir;
  const auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  };
  // Filler with neither "ID3" at its start nor "TAG" near its end, so a title can come only from
  // the tags added to it or from the file's name.
  const QByteArray audio(4096, '\x55');
  write(QStringLiteral("tagged.mp3"),
        Tag(3, Frame(3, "TPE1", 0, "ABBA") + Frame(3, "TIT2", 0, "Dancing Queen")) + audio);
  write(QStringLiteral("Only Title.mp3"), audio + V1("Fernando", ""));
  write(QStringLiteral("ABBA - Dancing Queen (Live).MP3"), audio);
  EXPECT_EQ(stream::SongTitle(dir.filePath(QStringLiteral("tagged.mp3"))), u"ABBA - Dancing Queen");
  EXPECT_EQ(stream::SongTitle(dir.filePath(QStringLiteral("only title.mp3"))), u"Fernando");
  // The library names the file in lower case; the title spells it as the disk does.
  EXPECT_EQ(stream::SongTitle(dir.filePath(QStringLiteral("abba - dancing queen (live).mp3"))),
            u"ABBA - Dancing Queen (Live)");
}

} // namespace
