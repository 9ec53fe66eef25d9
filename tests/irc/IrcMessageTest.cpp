/*
 * Checks how a line from the wire becomes a message, how a message becomes a line again, and how
 * the server's ISUPPORT tokens decide which nicks and channels are the same. Parsing runs one
 * parameterised test over a table of lines, while serialising is compared byte for byte. Parse is
 * given a line without its line end, whereas Serialise adds one, so the round trip takes two bytes
 * off in between. The comparison of nicks starts from a fresh IrcSupport in each case, because
 * what Read has taken in stays with the object.
 */
#include "IrcText.h"
#include "platform/irc/IrcMessage.h"
#include "platform/irc/IrcSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using irc::IrcMessage;
using ::testing::ElementsAreArray;

namespace {

// Holds plain bytes and not QString, so that a line which is not valid UTF-8, such as one with a
// lone \xE9, reaches the parser unchanged. A line without a source has an empty `source`.
struct ParseCase {
  const char* line;
  const char* source;
  const char* command;
  std::vector<const char*> params;
};

class ParsingALine : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParsingALine, GivesSourceCommandAndParameters)
{
  const ParseCase& c = GetParam();
  const auto message = IrcMessage::Parse(QByteArray(c.line));
  // Asserted and not merely expected: the lines below read the message, which must not be done
  // when there is none.
  ASSERT_TRUE(message.has_value()) << c.line;
  EXPECT_EQ(message->source, QString::fromUtf8(c.source));
  EXPECT_EQ(message->command, QString::fromUtf8(c.command));
  QStringList expected;
  for (const char* p : c.params)
    expected << QString::fromUtf8(p);
  // Compares the whole list, so an empty last parameter counts: "PRIVMSG #room :" has two
  // parameters, not one.
  EXPECT_EQ(message->params, expected);
}

// Only the first colon of a last parameter is a mark and goes away: "::-)" gives ":-)". The
// parameters before it are parted by spaces, however many.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParsingALine,
    ::testing::Values(
        ParseCase{"PING :irc.example", "", "PING", {"irc.example"}},
        ParseCase{":bob!~b@host PRIVMSG #room :hello there", "bob!~b@host", "PRIVMSG", {"#room", "hello there"}},
        ParseCase{":irc.example 001 Owner :Welcome to the network",
                  "irc.example",
                  "001",
                  {"Owner", "Welcome to the network"}},
        ParseCase{
            ":srv 353 Owner = #room :@op +voiced plain", "srv", "353", {"Owner", "=", "#room", "@op +voiced plain"}},
        ParseCase{":bob!b@h JOIN :#room", "bob!b@h", "JOIN", {"#room"}},
        ParseCase{":srv 366 Owner #room :End of NAMES list", "srv", "366", {"Owner", "#room", "End of NAMES list"}},
        // lower-case commands, runs of spaces, a trailing parameter that starts with ":"
        ParseCase{"privmsg   #room   ::-)", "", "PRIVMSG", {"#room", ":-)"}},
        ParseCase{":bob!b@h PRIVMSG #room :", "bob!b@h", "PRIVMSG", {"#room", ""}},
        ParseCase{":srv MODE #room +l 1", "srv", "MODE", {"#room", "+l", "1"}},
        // tags are tolerated
        ParseCase{
            "@time=2024-01-01T00:00:00Z;msgid=x :bob!b@h PRIVMSG #room :hi", "bob!b@h", "PRIVMSG", {"#room", "hi"}},
        // UTF-8, and Latin-1 from a client that does not send UTF-8
        ParseCase{
            ":bob!b@h PRIVMSG #room :caf\xC3\xA9 \xE2\x80\xBA", "bob!b@h", "PRIVMSG", {"#room", "caf\u00E9 \u203A"}},
        ParseCase{":bob!b@h PRIVMSG #room :caf\xE9", "bob!b@h", "PRIVMSG", {"#room", "caf\u00E9"}}));

TEST(IrcMessage, LinesWithoutACommandAreNotMessages)
{
  // Tags and a source may both be there and the line still says nothing to act on, so the result
  // is empty and not a message with an empty command.
  for (const char* line : {"", "   ", ":only.a.source", "@tags=only", "@tags=x :source"})
    EXPECT_FALSE(IrcMessage::Parse(QByteArray(line)).has_value()) << line;
}

TEST(IrcMessage, TagValuesAreUnescaped)
{
  const auto message = IrcMessage::Parse(QByteArray("@a=one\\stwo\\:three\\\\;flag :s NOTICE x :y"));
  ASSERT_TRUE(message);
  EXPECT_EQ(message->tags.value(QStringLiteral("a")), QStringLiteral("one two;three\\"));
  // A tag without "=" is kept too, by its name alone.
  EXPECT_TRUE(message->tags.contains(QStringLiteral("flag")));
}

TEST(IrcMessage, TheSourceNickIsThePartBeforeTheUser)
{
  // With neither "!" nor "@" the whole source is returned, which is how a server's name comes
  // through.
  const std::pair<const char*, const char*> cases[] = {
      {"bob!~b@host", "bob"}, {"bob@host", "bob"}, {"irc.example", "irc.example"}, {"", ""}};
  for (const auto& [source, nick] : cases) {
    IrcMessage message;
    message.source = QString::fromUtf8(source);
    EXPECT_EQ(message.SourceNick(), QString::fromUtf8(nick)) << source;
  }
}

TEST(IrcMessage, SerialisingPutsAColonBeforeALastParameterThatNeedsIt)
{
  // The colon is needed when the last parameter is empty, has a space in it or itself starts with
  // a colon. Otherwise it is left out, as with "hello".
  const std::pair<QStringList, const char*> cases[] = {
      {{"#room", "hello world"}, "PRIVMSG #room :hello world\r\n"},
      {{"#room", "hello"}, "PRIVMSG #room hello\r\n"},
      {{"#room", ""}, "PRIVMSG #room :\r\n"},
      {{"#room", ":-)"}, "PRIVMSG #room ::-)\r\n"},
      {{"#room", "\u203A caf\u00E9"}, "PRIVMSG #room :\xE2\x80\xBA caf\xC3\xA9\r\n"},
  };
  for (const auto& [params, line] : cases)
    EXPECT_EQ(IrcMessage::Make(QStringLiteral("PRIVMSG"), params).Serialise(), QByteArray(line));
}

TEST(IrcMessage, ALineBreakInsideAParameterNeverMakesASecondLine)
{
  // CR, LF and NUL each become one space, so "\r\n" leaves two. Left as they were, the server
  // would take "QUIT :x" for a command of tunzel's own.
  const QByteArray line =
      IrcMessage::Make(QStringLiteral("PRIVMSG"),
                       {QStringLiteral("#room"), QStringLiteral("one\r\nQUIT :x\nthree") + QChar(0)})
          .Serialise();
  EXPECT_EQ(line.count('\r'), 1);
  EXPECT_EQ(line.count('\n'), 1);
  EXPECT_TRUE(line.endsWith("\r\n"));
  EXPECT_FALSE(line.contains('\0'));
  EXPECT_EQ(line, QByteArray("PRIVMSG #room :one  QUIT :x three \r\n"));
}

TEST(IrcMessage, ASerialisedMessageParsesBackToItself)
{
  const IrcMessage messages[] = {
      IrcMessage::Make(QStringLiteral("PRIVMSG"),
                       {QStringLiteral("#room"), QStringLiteral("-\u203A total mp3s \u203A 3")}),
      IrcMessage::Make(QStringLiteral("JOIN"), {QStringLiteral("#room")}),
      IrcMessage::Make(QStringLiteral("PASS"), {QStringLiteral("a secret with spaces")}),
      IrcMessage::Make(QStringLiteral("USER"),
                       {QStringLiteral("tunzel"), QStringLiteral("0"), QStringLiteral("*"), QStringLiteral("tunzel")}),
  };
  for (const IrcMessage& message : messages) {
    QByteArray line = message.Serialise();
    // Takes off the CR LF, which Parse would otherwise get as part of the last parameter.
    line.chop(2);
    const auto parsed = IrcMessage::Parse(line);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->command, message.command);
    EXPECT_EQ(parsed->params, message.params);
  }
}

TEST(IrcSupport, NicksCompareUnderTheServersCaseMapping)
{
  using irc::IrcSupport;
  struct Case {
    const char* isupport; // nullptr: no 005 yet
    const char* a;
    const char* b;
    bool same;
  };
  // Before a 005 only identical nicks match. Once one has been read, rfc1459 holds unless
  // CASEMAPPING says otherwise, as the NICKLEN=30 case shows. It pairs []\~ with {}|^ as upper and
  // lower case; the strict form leaves out the pair ~ and ^, and ascii pairs letters only.
  const Case cases[] = {
      {nullptr, "Owner", "Owner", true},
      {nullptr, "Owner", "owner", false},
      {nullptr, "Bob|", "Bob\\", false},
      {"CASEMAPPING=ascii", "Owner", "OWNER", true},
      {"CASEMAPPING=ascii", "Bob|", "Bob\\", false},
      {"CASEMAPPING=ascii", "Bob[", "Bob{", false},
      {"CASEMAPPING=rfc1459", "Bob|", "bob\\", true},
      {"CASEMAPPING=rfc1459", "Owner[]\\~", "owner{}|^", true},
      {"CASEMAPPING=strict-rfc1459", "Bob[", "bob{", true},
      {"CASEMAPPING=strict-rfc1459", "Bob~", "bob^", false},
      {"NICKLEN=30", "Bob|", "BOB\\", true},
      {"CASEMAPPING=ascii", "Owner", "Owner_", false},
  };
  for (const Case& c : cases) {
    IrcSupport support;
    if (c.isupport)
      support.Read({QString::fromUtf8(c.isupport)});
    EXPECT_EQ(support.SameNick(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.same)
        << (c.isupport ? c.isupport : "before 005") << ": " << c.a << " / " << c.b;
  }
  IrcSupport support;
  // Channel names already ignore case before any 005, unlike nicks.
  EXPECT_TRUE(support.SameChannel(QStringLiteral("#TunzelLounge"), QStringLiteral("#tunzellounge")));
  // Read takes several tokens at once. With CHANTYPES=# only that sign starts a channel, so "&x"
  // is none.
  support.Read({QStringLiteral("NICKLEN=15"), QStringLiteral("CHANTYPES=#")});
  EXPECT_EQ(support.NickLength(), 15);
  EXPECT_TRUE(support.IsChannel(QStringLiteral("#x")));
  EXPECT_FALSE(support.IsChannel(QStringLiteral("&x")));
}

} // namespace
