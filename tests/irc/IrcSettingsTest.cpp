/*
 * Checks how a server address, room, key and password, given as options, in files or in the
 * environment, become IRC settings, and how room and screen names become channels and nicks. Most
 * tests walk a table of inputs and compare the result with the expected one; a null or empty
 * expected value often stands for a refusal. The password tests share a fixture that keeps the
 * password file in a temporary directory and clears the password variable around each test,
 * because MakeIrcSettings turns to that variable when no file is named.
 */
#include "IrcText.h"
#include "platform/irc/IrcRoom.h"
#include "platform/irc/IrcSettings.h"
#include "support/TestFiles.h"
#include "system/settings/Settings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>

using namespace irc;

namespace {

struct ServerCase {
  const char* server;
  bool tls;
  const char* host; // nullptr: the address is refused
  quint16 port;
};

TEST(MakeIrcSettings, ReadsTheServerAddress)
{
  // Without a port in the address the TLS flag picks it: "irc.example.org" gives 6667, or 6697
  // with TLS, while ":7000" wins over the default. A bare "::1" is taken whole as an IPv6 host, so
  // a port after such a host needs the brackets. An empty host, an empty or non-numeric port, 0, a
  // port above 65535 and an unclosed bracket are refused.
  const ServerCase cases[] = {
      {"irc.example.org", false, "irc.example.org", 6667},
      {"irc.example.org", true, "irc.example.org", 6697},
      {"irc.example.org:7000", true, "irc.example.org", 7000},
      {"127.0.0.1:6668", false, "127.0.0.1", 6668},
      {"[::1]:6669", false, "::1", 6669},
      {"[::1]", true, "::1", 6697},
      {"::1", false, "::1", 6667},
      {"host:", false, nullptr, 0},
      {"host:0", false, nullptr, 0},
      {"host:70000", false, nullptr, 0},
      {"host:x", false, nullptr, 0},
      {":6667", false, nullptr, 0},
      {"", false, nullptr, 0},
      {"[::1", false, nullptr, 0},
  };
  for (const ServerCase& c : cases) {
    // Fresh for each row, so that a message left by an earlier refusal cannot make a later one
    // pass.
    QString error;
    const auto settings =
        MakeIrcSettings({QString::fromUtf8(c.server), c.tls, {}, {}}, QStringLiteral("lounge"), error);
    if (!c.host) {
      EXPECT_FALSE(settings) << c.server;
      EXPECT_FALSE(error.isEmpty()) << c.server;
      continue;
    }
    ASSERT_TRUE(settings) << c.server << ": " << error.toStdString();
    EXPECT_EQ(settings->host, QString::fromUtf8(c.host));
    EXPECT_EQ(settings->port, c.port) << c.server;
    EXPECT_EQ(settings->tls, c.tls);
    EXPECT_EQ(settings->room, QStringLiteral("lounge"));
  }
}

// The variable belongs to the whole process, so it is cleared on both sides of a test: a value
// from the caller's shell or from the test before would otherwise be taken as the password.
class Password : public ::testing::Test {
protected:
  void SetUp() override { ::unsetenv(kIrcPasswordVariable); }
  void TearDown() override { ::unsetenv(kIrcPasswordVariable); }
  // Each call writes the same file, so a second call stands for a password file that changed after
  // the settings were made.
  QString Write(const QByteArray& content) { return WriteTestFile(dir, QStringLiteral("password"), content); }
  QTemporaryDir dir;
  QString error;
};

TEST_F(Password, ComesFromTheFirstLineOfTheFile)
{
  ::setenv(kIrcPasswordVariable, "from the environment", 1);
  // Of the two lines only the first counts, with its inner blank kept, its CR dropped and the
  // bytes E2 80 BA read as UTF-8 for U+203A.
  const auto settings =
      MakeIrcSettings({QStringLiteral("h"), false, {}, Write("a secret \xE2\x80\xBA\r\nsecond\n")}, {}, error);
  ASSERT_TRUE(settings) << error.toStdString();
  // Read once, at the start, and kept for every sign-on: a pipe (--password-file <(echo pw)) gives it
  // only once, and a file changed or gone later changes nothing.
  EXPECT_EQ(settings->Password(error), QStringLiteral("a secret \u203A"));
  Write("changed\n");
  EXPECT_EQ(settings->Password(error), QStringLiteral("a secret \u203A"));
  ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("password"))));
  EXPECT_EQ(settings->Password(error), QStringLiteral("a secret \u203A"));
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  EXPECT_TRUE(qEnvironmentVariableIsSet(kIrcPasswordVariable)) << "the environment's is not the one used";
}

TEST_F(Password, ComesFromTheEnvironmentWithoutAFileWhichThenHoldsItNoMore)
{
  ::setenv(kIrcPasswordVariable, "env secret", 1);
  // The address is taken before the call, since getenv finds nothing once the variable has been
  // removed.
  const char* held = std::getenv(kIrcPasswordVariable);
  const auto settings = MakeIrcSettings({QStringLiteral("h"), false, {}, {}}, {}, error);
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->Password(error), QStringLiteral("env secret"));
  EXPECT_FALSE(qEnvironmentVariableIsSet(kIrcPasswordVariable));
  // Where the environment held it, the characters are gone too (setenv's copy is never freed).
  EXPECT_EQ(std::strlen(held), 0U);
}

TEST_F(Password, ARiskIsWarnedOfInOneLineEachAndThePasswordStillWorks)
{
  const QString path = Write("secret\n");
  struct Case {
    QFile::Permissions permissions;
    bool tls;
    QStringList warned; // what each warning speaks of
  };
  const QFile::Permissions own = QFile::ReadOwner | QFile::WriteOwner;
  // Read access for the group and for others share one warning: the second row grants both and
  // expects a single entry. Warnings are matched by position, so the one about file access must
  // come before the one about TLS.
  const Case cases[] = {
      {own, true, {}},
      {own | QFile::ReadGroup | QFile::ReadOther, true, {QStringLiteral("other users")}},
      {own | QFile::ReadGroup, true, {QStringLiteral("other users")}},
      {own, false, {QStringLiteral("without TLS")}},
      {own | QFile::ReadOther, false, {QStringLiteral("other users"), QStringLiteral("without TLS")}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(QFile::setPermissions(path, c.permissions));
    const auto settings = MakeIrcSettings({QStringLiteral("h"), c.tls, {}, path}, {}, error);
    ASSERT_TRUE(settings) << error.toStdString();
    const QStringList warnings = PasswordWarnings(*settings);
    // Stops the test when the counts differ, because the loop below uses one index for both lists.
    ASSERT_EQ(warnings.size(), c.warned.size()) << warnings.join(u'|').toStdString();
    for (qsizetype i = 0; i < warnings.size(); ++i) {
      EXPECT_TRUE(warnings[i].contains(c.warned[i])) << warnings[i].toStdString();
      EXPECT_FALSE(warnings[i].contains(u'\n'));
      // The password itself is "secret", so a warning may not use that word even in its own
      // wording.
      EXPECT_FALSE(warnings[i].contains(QStringLiteral("secret")));
    }
    EXPECT_EQ(settings->Password(error), QStringLiteral("secret"));
  }
  // The environment's password is sent without TLS just as well; no password, no warning.
  ::setenv(kIrcPasswordVariable, "env secret", 1);
  // One warning and not two: there is no password file here whose permissions could be told of.
  EXPECT_EQ(PasswordWarnings(*MakeIrcSettings({QStringLiteral("h"), false, {}, {}}, {}, error)).size(), 1);
  ::unsetenv(kIrcPasswordVariable);
  EXPECT_TRUE(PasswordWarnings(*MakeIrcSettings({QStringLiteral("h"), false, {}, {}}, {}, error)).isEmpty());
}

TEST(MakeIrcSettings, TheCaFileMustHoldACertificate)
{
  QTemporaryDir dir;
  // This file can be read but holds no PEM block, while the one in the second call does not exist.
  // Both are refused when the settings are made, before any connection.
  const QString notPem = WriteTestFile(dir, QStringLiteral("ca.pem"), "not a certificate\n");
  QString error;
  EXPECT_FALSE(MakeIrcSettings({QStringLiteral("h"), true, notPem, {}}, {}, error));
  EXPECT_TRUE(error.contains(notPem));
  EXPECT_FALSE(MakeIrcSettings({QStringLiteral("h"), true, dir.filePath(QStringLiteral("none.pem")), {}}, {}, error));
}

TEST(IrcOptionsFromSettings, ReadsTheTopOfTheSettingsFile)
{
  QTemporaryDir dir;
  const QString ini = WriteTestFile(dir, QStringLiteral("tunzel.ini"),
                                    "irc=irc.example.org:6697\ntls=true\nca-file=/etc/ca.pem\npassword-file=/etc/pw\n");
  const IrcOptions options = IrcOptionsFromSettings(platform::Settings(ini));
  // The address comes back whole, port included; splitting it is the work of MakeIrcSettings.
  EXPECT_EQ(options.server, QStringLiteral("irc.example.org:6697"));
  EXPECT_TRUE(options.tls);
  EXPECT_EQ(options.caFile, QStringLiteral("/etc/ca.pem"));
  EXPECT_EQ(options.passwordFile, QStringLiteral("/etc/pw"));
}

TEST(IrcRoomNames, TheStartingRoomNamedAsAChannelIsThatChannel)
{
  // A name that starts with # or & is kept as written, case included, with the outer blanks cut.
  // Any other name goes by the comparison form, so "tunzel lounge" loses its blank and gains a #.
  // An inner blank, a comma or a control character after the # gives the empty string, and so does
  // a # alone.
  const std::pair<const char*, const char*> cases[] = {
      {"#lounge", "#lounge"},
      {"#Lounge", "#Lounge"},
      {"&local", "&local"},
      {"##lounge", "##lounge"},
      {"  #lounge ", "#lounge"},
      {"tunzel lounge", "#tunzellounge"},
      {"#", ""},
      {"#my room", ""},
      {"#a,b", ""},
      {"#bell\x07", ""},
  };
  for (const auto& [room, channel] : cases)
    EXPECT_EQ(HomeChannelFor(QString::fromUtf8(room)), QString::fromUtf8(channel)) << room;
  // The # counts towards the limit: with 49 x it makes 50 characters, which pass, and with 50 x it
  // makes 51, which do not.
  EXPECT_TRUE(HomeChannelFor(u'#' + QString(49, u'x')).size() == 50);
  EXPECT_TRUE(HomeChannelFor(u'#' + QString(50, u'x')).isEmpty());

  // A room no server could take is refused at the start, in one line. ("#my room" is the channel #my
  // with the key "room", as IRC writes it.)
  QString error;
  EXPECT_FALSE(MakeIrcSettings({QStringLiteral("h"), false, {}, {}}, QStringLiteral("#a,b"), error));
  EXPECT_TRUE(error.contains(QStringLiteral("#a,b"))) << error.toStdString();
  EXPECT_FALSE(error.contains(u'\n'));
}

TEST(IrcRoomNames, ARoomIsTheChannelOfItsComparisonForm)
{
  // Blanks go inside the name as well as at its ends, and capitals are lowered. A tab is not
  // treated as a blank: like a comma or a bell it leaves no channel at all.
  const std::pair<const char*, const char*> cases[] = {
      {"My Room", "#myroom"},
      {"tunzel lounge", "#tunzellounge"},
      {"VIP", "#vip"},
      {"  spaced  out ", "#spacedout"},
      {"", ""},
      {"   ", ""},
      {"a,b", ""},
      {"tab\there", ""},
      {"bell\x07", ""},
  };
  for (const auto& [room, channel] : cases)
    EXPECT_EQ(IrcRoom::ChannelFor(QString::fromUtf8(room)), QString::fromUtf8(channel)) << room;
}

TEST(IrcRoomNames, AScreenNameBecomesAValidNick)
{
  // An underscore replaces each character a nick cannot hold; the two bytes of the accented e are
  // one character, hence one underscore. A digit or dash may not come first, so "2cool" gets an
  // underscore in front and loses nothing. A name with nothing in it falls back to "tunzel".
  const std::pair<const char*, const char*> cases[] = {
      {"Owner", "Owner"},  {"Big Bob", "Big_Bob"}, {"[x]`^{|}-_", "[x]`^{|}-_"},
      {"2cool", "_2cool"}, {"-dash", "_-dash"},    {"caf\xC3\xA9", "caf_"},
      {"", "tunzel"},      {"  ", "tunzel"},
  };
  for (const auto& [name, nick] : cases)
    EXPECT_EQ(IrcRoom::NickFor(QString::fromUtf8(name)), QString::fromUtf8(nick)) << name;
}

TEST(MakeIrcSettings, TheRoomsKeyComesWithTheRoomOrOnItsOwn)
{
  struct Case {
    const char* room;
    const char* key; // given on its own (--room-key, room-key)
    const char* channel;
    const char* used;
  };
  // A blank separates the key only after a name that starts with # or &, so "tunzel lounge" stays
  // whole. A key given on its own wins over one written with the room: "#x old" with "new" gives
  // "new".
  const Case cases[] = {
      {"#x sesame", "", "#x", "sesame"},
      {"  #x   sesame ", "", "#x", "sesame"},
      {"&local key2", "", "&local", "key2"},
      {"#x", "sesame", "#x", "sesame"},
      {"#x old", "new", "#x", "new"},
      {"tunzel lounge", "", "tunzel lounge", ""},
      {"tunzel lounge", "k", "tunzel lounge", "k"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    QString error;
    // The braces fill server, tls, caFile and passwordFile in that order; the room's key is set by
    // name below.
    IrcOptions options{QStringLiteral("h"), false, {}, {}};
    options.roomKey = QString::fromUtf8(c.key);
    const auto settings = MakeIrcSettings(options, QString::fromUtf8(c.room), error);
    ASSERT_TRUE(settings) << error.toStdString();
    EXPECT_EQ(settings->room, QString::fromUtf8(c.channel));
    EXPECT_EQ(settings->roomKey, QString::fromUtf8(c.used));
  }
  QString error;
  IrcOptions options{QStringLiteral("h"), false, {}, {}};
  // IRC's JOIN separates several keys by commas, so a key that holds one could not be sent as a
  // single key.
  options.roomKey = QStringLiteral("a,b");
  EXPECT_FALSE(MakeIrcSettings(options, QStringLiteral("#x"), error));
  EXPECT_TRUE(error.contains(QStringLiteral("key"))) << error.toStdString();
}

} // namespace
