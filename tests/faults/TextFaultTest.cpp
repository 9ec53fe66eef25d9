// Texts that are hard to carry: a line of a megabyte, bytes that the code page does not define or
// that do not form a character, and file names with line breaks, tabs, markup and characters the
// code page lacks. What the room shows is told for each; none of them stops the next command.

#include "support/World.h"

#include "system/win32/CodePage.h"
#include "system/win32/Win32.h"

#include <QDir>
#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using ::testing::ElementsAre;

namespace {

/** Chooses the ANSI code page for one test and puts the usual one back afterwards. */
class CodePage {
public:
  explicit CodePage(int codePage) { win32::SetAnsiCodePage(codePage); }
  ~CodePage() { win32::SetAnsiCodePage(win32::kWesternCodePage); }
  CodePage(const CodePage&) = delete;
  CodePage& operator=(const CodePage&) = delete;
};

const QString kMegabyte(1 << 20, u'x');

struct LongLine {
  const char* name;
  QString line;
  QStringList replies;
};

class MegabyteLine : public ::testing::TestWithParam<LongLine> {};

TEST_P(MegabyteLine, IsAnsweredWholeAndTheNextCommandStillWorks)
{
  World w;
  w.Listen();
  w.Library({QStringLiteral("abba.mp3"), QStringLiteral("holiday.mp3")});
  w.Owner(GetParam().line);
  w.Owner(QStringLiteral(".count"));
  EXPECT_EQ(w.Replies(), GetParam().replies + QStringList{QStringLiteral("total mp3s \u203A 2")});
}

INSTANTIATE_TEST_SUITE_P(
    Commands, MegabyteLine,
    ::testing::Values(
        LongLine{"Play",
                 QStringLiteral(".play ") + kMegabyte,
                 {QStringLiteral("error \u203A <b>") + kMegabyte + QStringLiteral("</b> was not found.")}},
        LongLine{"Search",
                 QStringLiteral(".search ") + kMegabyte,
                 {QStringLiteral("error \u203A no matches for <b>") + kMegabyte + QStringLiteral("</b>")}},
        LongLine{"Inf",
                 QStringLiteral(".inf ") + kMegabyte,
                 {QStringLiteral("error \u203A <b>") + kMegabyte + QStringLiteral("</b> was not found.")}},
        LongLine{"Dir", QStringLiteral(".dir /") + kMegabyte, {QStringLiteral("error \u203A invalid directory")}},
        LongLine{"VolOfAMegabyteOfZeros",
                 QStringLiteral(".vol ") + QString(1 << 20, u'0') + QStringLiteral("50"),
                 {QStringLiteral("volume set to \u203A ") + QString(1 << 20, u'0') + QStringLiteral("50%")}},
        LongLine{"VolOfAMegabyteOfDigits",
                 QStringLiteral(".vol ") + QString(1 << 20, u'7'),
                 {QStringLiteral("error \u203A invalid value")}}),
    [](const ::testing::TestParamInfo<LongLine>& line) { return std::string(line.param.name); });

/** Types bytes into the room's input box one at a time, as the keyboard does. */
void TypeBytes(World& w, const QByteArray& bytes)
{
  for (const char byte : bytes)
    win32::SendMessageA(w.client.InputBox(), win32::WM_CHAR, static_cast<unsigned char>(byte), 0);
}

struct UnsentBytes {
  const char* name;
  int codePage;
  QByteArray before; // typed before the reply goes out
  QByteArray after;  // typed after it
};

class UnsentInput : public ::testing::TestWithParam<UnsentBytes> {};

TEST_P(UnsentInput, KeepsEveryByteTheOwnerTypedWhileAReplyWentOut)
{
  const CodePage codePage(GetParam().codePage);
  World w;
  w.Listen();
  w.Library({QStringLiteral("abba.mp3")});
  // The reply comes a second after the line; the owner is typing meanwhile.
  w.OwnerAt(0.0, QStringLiteral(".play abba"));
  w.loop.PostAt(0.5, [&] { TypeBytes(w, GetParam().before); });
  w.loop.PostAt(1.5, [&] { TypeBytes(w, GetParam().after); });
  w.Run(2.0);
  ASSERT_THAT(w.Replies(), ElementsAre(u"now playing \u203A abba [03:35]"));
  EXPECT_EQ(w.desktop.Text(w.client.InputBox()).toHex(' '), (GetParam().before + GetParam().after).toHex(' '));
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, UnsentInput,
    ::testing::Values(UnsentBytes{"HalfACharacterInUtf8", win32::kUtf8CodePage, "caf\xC3", "\xA9"},
                      UnsentBytes{"InvalidBytesInUtf8", win32::kUtf8CodePage, "x\xFF\xFE", "\x80y"},
                      UnsentBytes{"TheUndefinedBytesOf1252", win32::kWesternCodePage, "\x81\x8D\x8F", "\x90\x9D"}),
    [](const ::testing::TestParamInfo<UnsentBytes>& bytes) { return std::string(bytes.param.name); });

TEST(InvalidBytes, TypedIntoALineArriveAsReplacementCharactersAndAreAnswered)
{
  const CodePage codePage(win32::kUtf8CodePage);
  World w;
  w.Listen();
  w.Library({QStringLiteral("abba.mp3")});
  TypeBytes(w, QByteArray(".play \xFF\xC3"));
  win32::SendMessageA(w.client.InputBox(), win32::WM_CHAR, win32::VK_RETURN, 0);
  w.Run(0);
  w.Owner(QStringLiteral(".count"));
  EXPECT_THAT(w.Replies(), ElementsAre(u"error \u203A <b>\uFFFD\uFFFD</b> was not found.", u"total mp3s \u203A 1"));
}

TEST(InvalidBytes, TheUndefinedBytesOf1252TravelAsTheCharactersOfTheirNumber)
{
  World w;
  w.Listen();
  w.Library({QStringLiteral("abba.mp3")});
  TypeBytes(w, QByteArray(".play \x81\x9D"));
  win32::SendMessageA(w.client.InputBox(), win32::WM_CHAR, win32::VK_RETURN, 0);
  w.Run(0);
  EXPECT_THAT(w.Replies(), ElementsAre(u"error \u203A <b>\u0081\u009D</b> was not found."));
}

struct OddName {
  const char* name;
  QString file;    // as on disk
  QString typed;   // what the owner types after ".play "
  QString western; // what the room shows after "now playing › " under 1252, or the whole error reply
  QString utf8;    // the same under UTF-8
};

class OddFileName : public ::testing::TestWithParam<OddName> {};

TEST_P(OddFileName, IsPlayedListedAndShownAsTheCodePageCarriesIt)
{
  for (const int page : {win32::kWesternCodePage, win32::kUtf8CodePage}) {
    SCOPED_TRACE(page);
    const CodePage codePage(page);
    World w;
    w.Listen();
    const QString dir = w.Library({GetParam().file, QStringLiteral("plain.mp3")});
    w.Owner(QStringLiteral(".play ") + GetParam().typed);
    w.Owner(QStringLiteral(".count"));
    const QString& shown = page == win32::kWesternCodePage ? GetParam().western : GetParam().utf8;
    const bool plays = !shown.startsWith(QStringLiteral("error"));
    const QString reply = plays ? QStringLiteral("now playing \u203A ") + shown + QStringLiteral(" [03:35]") : shown;
    EXPECT_THAT(w.Replies(), ElementsAre(reply, u"total mp3s \u203A 2"));
    if (plays) {
      EXPECT_EQ(w.player.OpenFile(), dir + u'/' + GetParam().file);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, OddFileName,
    ::testing::Values(
        // A name is text on one line: a control character becomes U+FFFD (which 1252 carries as
        // "?"), and markup shows as it stands.
        OddName{"LineBreak", QStringLiteral("line\nbreak.mp3"), QStringLiteral("line"), QStringLiteral("line?break"),
                QStringLiteral("line\uFFFDbreak")},
        OddName{"CarriageReturn", QStringLiteral("carriage\rreturn.mp3"), QStringLiteral("carriage"),
                QStringLiteral("carriage?return"), QStringLiteral("carriage\uFFFDreturn")},
        OddName{"Tab", QStringLiteral("tab\there.mp3"), QStringLiteral("tab"), QStringLiteral("tab?here"),
                QStringLiteral("tab\uFFFDhere")},
        OddName{"Markup", QStringLiteral("a<b>c<i>.mp3"), QStringLiteral("a<b>"),
                QStringLiteral("a&lt;b&gt;c&lt;i&gt;"), QStringLiteral("a&lt;b&gt;c&lt;i&gt;")},
        OddName{"Ampersand", QStringLiteral("rock & roll &amp;.mp3"), QStringLiteral("rock &"),
                QStringLiteral("rock &amp; roll &amp;amp;"), QStringLiteral("rock &amp; roll &amp;amp;")},
        // The matches are named in lower case.
        OddName{"GreekTypedInThePart1252Holds", QStringLiteral("\u03A9mega.mp3"), QStringLiteral("mega"),
                QStringLiteral("?mega"), QStringLiteral("\u03C9mega")},
        // Under 1252 the owner's own typing loses the characters before tunzel sees them.
        OddName{"JapaneseTypedWhole", QStringLiteral("\u65E5\u672C.mp3"), QStringLiteral("\u65E5\u672C"),
                QStringLiteral("error \u203A <b>?\?</b> was not found."), QStringLiteral("\u65E5\u672C")},
        OddName{"OutsideTheBasicPlane", QStringLiteral("emoji \U0001F600.mp3"), QStringLiteral("emoji"),
                QStringLiteral("emoji ?"), QStringLiteral("emoji \U0001F600")}),
    [](const ::testing::TestParamInfo<OddName>& name) { return std::string(name.param.name); });

TEST(OddFileNames, ScrollListsThemOneLineEach)
{
  const CodePage codePage(win32::kUtf8CodePage);
  World w;
  w.Listen();
  w.Library(
      {QStringLiteral("a\nb.mp3"), QStringLiteral("a\tc.mp3"), QStringLiteral("a<d>.mp3"), QStringLiteral("a&e.mp3")});
  w.Owner(QStringLiteral(".scroll a"));
  QStringList shown;
  for (const RoomLine& line : w.Lines())
    if (line.speaker == World::kOwner)
      shown << line.text;
  EXPECT_THAT(shown,
              ElementsAre(u".scroll a", QStringLiteral("<font color=\"#106090\">-\u203A 4 matches for <b>a</b>"),
                          u"<font color=\"#106090\">1. <b>a</b>\uFFFDc", u"<font color=\"#106090\">2. <b>a</b>\uFFFDb",
                          u"<font color=\"#106090\">3. <b>a</b>&amp;e",
                          u"<font color=\"#106090\">4. <b>a</b>&lt;d&gt;"));
}

// A name in another encoding than the file system's (Latin-1 bytes on a UTF-8 system) is listed,
// counted and played by its bytes; the room shows what does not decode as the code page's "?".
TEST(OddFileNames, ANameThatIsNoTextInTheFileSystemsEncodingIsCountedAndPlayed)
{
  World w;
  w.Listen();
  const QString dir = w.Scratch() + QStringLiteral("/bytes");
  QDir().mkpath(dir);
  const QByteArray raw = QFile::encodeName(dir) + "/caf\xE9 \xFF.mp3";
  const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ::close(fd);
  w.Owner(QStringLiteral(".dir ") + dir);
  w.Owner(QStringLiteral(".count"));
  w.Owner(QStringLiteral(".play caf"));
  w.Owner(QStringLiteral(".count"));
  ASSERT_EQ(w.Replies().size(), 4);
  EXPECT_EQ(w.Replies().at(1), u"total mp3s \u203A 1");
  EXPECT_EQ(w.Replies().at(2), QStringLiteral("now playing \u203A caf? ? [03:35]"));
  EXPECT_EQ(w.Replies().at(3), u"total mp3s \u203A 1");
}

} // namespace
