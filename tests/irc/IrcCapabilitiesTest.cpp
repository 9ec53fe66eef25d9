// Logging in while signing on: each case is an exchange with a server, line by line, and what tunzel sends back after
// each line, with what the person running it is told.

#include "platform/irc/IrcCapabilities.h"
#include "platform/irc/IrcMessage.h"
#include "support/QStringPrinter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using irc::IrcCapabilities;
using irc::IrcMessage;

namespace {

const QString kAccount = QStringLiteral("tunzelbot");
const QString kPassword = QStringLiteral("secret");
/** base64("tunzelbot\0tunzelbot\0secret") */
const QString kPayload = QStringLiteral("AUTHENTICATE dHVuemVsYm90AHR1bnplbGJvdABzZWNyZXQ=");

/** A line from the server, or (empty) a new connection; what goes back; whether it was the negotiation's. */
struct Step {
  // Lines stand without their CR LF, in both directions.
  QByteArray in;
  QStringList out;
  bool taken = true;
};

// One case of the parameterized test. The notes are those of the whole exchange, in order; an
// empty account means that no login is wanted. The name becomes part of the test's name, so it
// must be unique and made of letters, digits and underscores.
struct Exchange {
  const char* name;
  std::vector<Step> steps;
  QStringList notes;
  QString account = kAccount;
  QString password = kPassword;
  bool tls = true;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of the bytes of the
// struct.
void PrintTo(const Exchange& exchange, std::ostream* out) { *out << exchange.name; }

// Version 302 of the negotiation lets the server give values, as in sasl=PLAIN, and spread its
// list over several lines.
const Step kBegin{{}, {QStringLiteral("CAP LS 302")}};
// Of what is offered, sasl and what tunzel uses besides it are asked for; multi-prefix is not.
const Step kOffered{":irc.test CAP * LS :multi-prefix sasl=PLAIN,EXTERNAL away-notify",
                    {QStringLiteral("CAP REQ :sasl away-notify")}};
// Acknowledges sasl alone, even where more was asked for; that is enough for the login to begin.
const Step kGranted{":irc.test CAP * ACK :sasl", {QStringLiteral("AUTHENTICATE PLAIN")}};
// The "+" is an empty challenge, which PLAIN answers with the whole payload at once.
const Step kGoOn{"AUTHENTICATE +", {kPayload}};
const Step kLoggedIn{":irc.test 900 tunzel tunzel!u@h tunzelbot :You are now "
                     "logged in as tunzelbot",
                     {}};
// The server holds the registration back until CAP END, so each outcome of the login has to send
// it.
const Step kSucceeded{":irc.test 903 tunzel :SASL authentication successful", {QStringLiteral("CAP END")}};
// A failed login ends the negotiation the same way: the client still signs on, only without the
// account.
const Step kFailed{":irc.test 904 tunzel :SASL authentication failed", {QStringLiteral("CAP END")}};
// Not taken: the welcome also matters to whoever handles the connection beyond the negotiation.
const Step kWelcome{":irc.test 001 tunzel :Welcome to the network", {}, false};

// The account in the text is fixed, so this fits only exchanges that keep kAccount.
QString Failed(const QString& why)
{
  return QStringLiteral("logging in as tunzelbot failed: %1; signing on without it").arg(why);
}

/** The AUTHENTICATE lines a payload of `plain` goes out in. */
QStringList Pieces(const QByteArray& plain)
{
  const QString encoded = QString::fromLatin1(plain.toBase64());
  QStringList lines;
  // Adds no closing "+" when the last piece is full; the cases that need one append it themselves.
  // For example, 301 bytes encode to 404 characters and go out as 400 and 4, while 599 bytes
  // encode to 800, two full pieces that need the "+" after them.
  for (qsizetype i = 0; i < encoded.size(); i += IrcCapabilities::kChunkBytes)
    lines << QStringLiteral("AUTHENTICATE ") + encoded.mid(i, IrcCapabilities::kChunkBytes);
  return lines;
}

// The exchanges cover the logins that succeed, each way they can fail, payloads around the size of
// a piece, and connections without an account. A step that expects no lines checks that tunzel
// stays silent: after an unknown CAP command, for instance, it just waits for the welcome. Where
// an exchange begins twice, a note already given must not come again.
std::vector<Exchange> Exchanges()
{
  // The length is given because the text holds NUL bytes; without it the array would end at the
  // first one, after "bot".
  const QByteArray names("bot\0bot\0", 8);
  // In ChallengeInPieces a piece of 400 characters means that more follows, so the answer waits
  // for the shorter one. With account bot, 8 + 292 bytes would fill a piece, and dropping the
  // authzid leaves 297 bytes, or 396 characters. With account b, 4 + 296 and 3 + 296 bytes both
  // give 400 characters, so the closing "+" cannot be avoided.
  return {
      {"LoggedIn",
       {kBegin, kOffered, kGranted, kGoOn, kLoggedIn, kSucceeded, kWelcome},
       {QStringLiteral("logged in as tunzelbot")}},
      {"ListOverSeveralLines",
       {kBegin,
        {":irc.test CAP * LS * :multi-prefix sasl=PLAIN", {}},
        {":irc.test CAP * LS * :away-notify", {}},
        {":irc.test CAP * LS :account-tag", {QStringLiteral("CAP REQ :sasl away-notify account-tag")}},
        kGranted,
        kGoOn,
        kLoggedIn,
        kSucceeded},
       {QStringLiteral("logged in as tunzelbot")}},
      {"SaslWithoutMechanisms",
       {kBegin, {":irc.test CAP * LS :sasl", {QStringLiteral("CAP REQ :sasl")}}, kGranted, kGoOn, kSucceeded},
       {QStringLiteral("logged in as tunzelbot")}},
      {"WrongPassword", {kBegin, kOffered, kGranted, kGoOn, kFailed, kWelcome}, {Failed("SASL authentication failed")}},
      {"WrongPasswordOnEveryConnectionToldOnce",
       {kBegin, kOffered, kGranted, kGoOn, kFailed, kWelcome, kBegin, kOffered, kGranted, kGoOn, kFailed, kWelcome},
       {Failed("SASL authentication failed")}},
      {"TooLong",
       {kBegin, kOffered, kGranted, kGoOn, {":irc.test 905 tunzel :SASL message too long", {"CAP END"}}},
       {Failed("SASL message too long")}},
      {"Aborted",
       {kBegin, kOffered, kGranted, kGoOn, {":irc.test 906 tunzel :SASL authentication aborted", {"CAP END"}}},
       {Failed("SASL authentication aborted")}},
      {"NickLocked",
       {kBegin, kOffered, kGranted, kGoOn, {":irc.test 902 tunzel :You must use a nick assigned to you", {"CAP END"}}},
       {Failed("You must use a nick assigned to you")}},
      {"MechanismsNamedBeforeTheFailure",
       {kBegin,
        {":irc.test CAP * LS :sasl", {"CAP REQ :sasl"}},
        kGranted,
        {":irc.test 908 tunzel EXTERNAL,SCRAM-SHA-256 :are available SASL "
         "mechanisms",
         {}},
        {":irc.test 904 tunzel :SASL authentication failed", {"CAP END"}}},
       {Failed("SASL authentication failed (the server takes "
               "EXTERNAL,SCRAM-SHA-256)")}},
      {"AlreadyLoggedIn",
       {kBegin,
        kOffered,
        kGranted,
        kGoOn,
        {":irc.test 907 tunzel :You have already authenticated using SASL", {"CAP END"}}},
       {}},
      {"SaslNotOffered",
       {kBegin,
        {":irc.test CAP * LS :multi-prefix away-notify", {"CAP REQ :away-notify"}},
        {":irc.test CAP * ACK :away-notify", {"CAP END"}},
        kWelcome},
       {Failed("the server offers no SASL")}},
      {"NoPlain",
       {kBegin, {":irc.test CAP * LS :sasl=EXTERNAL,SCRAM-SHA-256", {"CAP END"}}},
       {Failed("the server takes no SASL PLAIN, only EXTERNAL, SCRAM-SHA-256")}},
      {"Refused",
       {kBegin, kOffered, {":irc.test CAP * NAK :sasl away-notify", {"CAP END"}}, kWelcome},
       {Failed("the server refused the sasl capability")}},
      {"ServerWithoutCapabilities",
       {kBegin, {":irc.test 421 * CAP :Unknown command", {}}, kWelcome},
       {Failed("the server does not negotiate capabilities")}},
      {"ServerThatSignsOnWithoutAnswering",
       {kBegin, kWelcome, {":irc.test CAP tunzel LS :sasl", {}}},
       {Failed("the server signed us on without SASL")}},
      {"ChallengeInPieces",
       {kBegin,
        kOffered,
        kGranted,
        {"AUTHENTICATE " + QByteArray(400, 'A'), {}},
        {"AUTHENTICATE AAAA", {kPayload}},
        kSucceeded},
       {QStringLiteral("logged in as tunzelbot")}},
      // 300 bytes of "bot NUL bot NUL password" would be 400 in base64; without the authzid, 396.
      {"PayloadThatWouldFillOnePieceLosesItsAuthzid",
       {kBegin, kOffered, kGranted, {"AUTHENTICATE +", Pieces(QByteArray("\0bot\0", 5) + QByteArray(292, 'p'))}},
       {},
       QStringLiteral("bot"),
       QString(292, u'p')},
      // "b NUL b NUL password": 400 bytes of base64 with the authzid and without it.
      {"PayloadFillingOnePieceEndsWithPlus",
       {kBegin,
        kOffered,
        kGranted,
        {"AUTHENTICATE +", Pieces(QByteArray("\0b\0", 3) + QByteArray(296, 'p')) << "AUTHENTICATE +"}},
       {},
       QStringLiteral("b"),
       QString(296, u'p')},
      {"PayloadOverOnePiece",
       {kBegin, kOffered, kGranted, {"AUTHENTICATE +", Pieces(names + QByteArray(293, 'p'))}},
       {},
       QStringLiteral("bot"),
       QString(293, u'p')},
      {"PayloadFillingTwoPieces",
       {kBegin,
        kOffered,
        kGranted,
        {"AUTHENTICATE +", Pieces(QByteArray("\0b\0", 3) + QByteArray(596, 'p')) << "AUTHENTICATE +"}},
       {},
       QStringLiteral("b"),
       QString(596, u'p')},
      {"NoPasswordGivesUp",
       {kBegin, kOffered, kGranted, {"AUTHENTICATE +", {"AUTHENTICATE *", "CAP END"}}},
       {Failed("no password to log in with")},
       kAccount,
       QString()},
      {"WithoutTlsWarned",
       {kBegin, kOffered, kGranted, kGoOn, kSucceeded, kBegin},
       {QStringLiteral("the password for account tunzelbot is sent without "
                       "TLS; anyone on the way can read it"),
        QStringLiteral("logged in as tunzelbot")},
       kAccount,
       kPassword,
       false},
      {"NoAccountAsksForWhatItUsesAndNeverLogsIn",
       {kBegin,
        {":irc.test CAP * LS :sasl multi-prefix server-time batch echo-message message-tags",
         {"CAP REQ :server-time batch echo-message message-tags"}},
        {":irc.test CAP * ACK :server-time batch echo-message message-tags", {"CAP END"}},
        {"AUTHENTICATE +", {}},
        kWelcome},
       {},
       QString(),
       kPassword,
       false},
      {"NoAccountNothingUsedOnOffer",
       {kBegin, {":irc.test CAP * LS :sasl multi-prefix", {"CAP END"}}, kWelcome},
       {},
       QString(),
       kPassword,
       false},
      {"NoAccountServerWithoutCapabilitiesIsNoFailure",
       {kBegin, {":irc.test 421 * CAP :Unknown command", {}}, kWelcome},
       {},
       QString(),
       kPassword,
       false},
  };
}

class CapabilityExchange : public ::testing::TestWithParam<Exchange> {};

// Plays the steps in order on one object, so that what it remembers from one connection to the
// next is tested too. Sent lines are compared after each step, the notes once at the end.
TEST_P(CapabilityExchange, SendsWhatTheServerAsksForAndTellsTheOutcomeOnce)
{
  const Exchange& exchange = GetParam();
  IrcCapabilities capabilities(exchange.account, exchange.tls);
  int asked = 0;
  // The password is fetched through a callback, and counting the calls shows when it is asked for.
  capabilities.onPassword = [&] {
    ++asked;
    return exchange.password;
  };
  QStringList sent;
  QStringList notes;
  capabilities.onSend = [&](const QByteArray& line) {
    // An IRC line is at most 512 bytes with its CR LF, which is why a long payload has to go out
    // in pieces.
    EXPECT_TRUE(line.endsWith("\r\n")) << line.constData();
    EXPECT_LE(line.size(), 512);
    sent << QString::fromUtf8(line.chopped(2));
  };
  capabilities.onNote = [&](const QString& note) { notes << note; };

  for (const Step& step : exchange.steps) {
    sent.clear();
    const int askedBefore = asked;
    // An empty step may also stand in the middle of an exchange, where it is a reconnection.
    if (step.in.isEmpty()) {
      capabilities.Begin();
    } else {
      const auto message = IrcMessage::Parse(step.in);
      // Has to stop the test here, because the next line dereferences the message.
      ASSERT_TRUE(message) << step.in.constData();
      EXPECT_EQ(capabilities.Handle(*message), step.taken) << step.in.constData();
    }
    // Compares the whole list, so an extra line or a wrong order fails as well.
    EXPECT_EQ(sent, step.out) << "after " << (step.in.isEmpty() ? "connecting" : step.in.constData());
    // The password is asked for just when the login goes out, never before or besides.
    const bool answered = std::any_of(step.out.cbegin(), step.out.cend(), [](const QString& line) {
      // "AUTHENTICATE PLAIN" only names the mechanism and needs no password. "AUTHENTICATE *" does
      // count, since the password has to be asked for before it turns out to be empty.
      return line.startsWith(QStringLiteral("AUTHENTICATE ")) && line != u"AUTHENTICATE PLAIN";
    });
    // A payload in several pieces still asks only once.
    EXPECT_EQ(asked - askedBefore, answered ? 1 : 0) << step.in.constData();
  }
  EXPECT_EQ(notes, exchange.notes);
  // No note may give the password away. An empty password is left out because every string
  // contains the empty one.
  for (const QString& note : notes)
    EXPECT_TRUE(exchange.password.isEmpty() || !note.contains(exchange.password)) << note.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sasl, CapabilityExchange, ::testing::ValuesIn(Exchanges()),
                         [](const ::testing::TestParamInfo<Exchange>& exchange) {
                           // Names each test after its exchange instead of its index, so that a
                           // single one can be picked by a filter.
                           return std::string(exchange.param.name);
                         });

// Follows one successful login without looking at the lines sent: the negotiation is open from
// Begin until the server reports success, and the account is forgotten when the next connection
// begins.
TEST(CapabilityExchange, KnowsTheAccountTheServerLoggedUsInAsUntilTheNextConnection)
{
  IrcCapabilities capabilities(kAccount, true);
  capabilities.onPassword = [] { return kPassword; };
  capabilities.Begin();
  EXPECT_TRUE(capabilities.Negotiating());
  for (const Step& step : {kOffered, kGranted, kGoOn,
                           Step{":irc.test 900 tunzel tunzel!u@h TunzelBot "
                                ":You are now logged in as TunzelBot",
                                {}},
                           kSucceeded})
    capabilities.Handle(*IrcMessage::Parse(step.in));
  EXPECT_FALSE(capabilities.Negotiating());
  // The account is kept as the server spells it in its 900 line, not as it was configured:
  // TunzelBot, though kAccount is tunzelbot.
  EXPECT_EQ(capabilities.LoggedInAs(), QStringLiteral("TunzelBot"));
  // A new connection is not logged in yet, so the account of the last one must not show.
  capabilities.Begin();
  EXPECT_EQ(capabilities.LoggedInAs(), QString());
}

} // namespace
