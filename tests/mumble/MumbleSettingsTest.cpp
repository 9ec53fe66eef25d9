/*
 * Checks what is settled around a Mumble connection without needing a server: the address, the
 * channel path, the password, the user's identity, the pinned fingerprints and the plain text of a
 * message's HTML. The address, room and password cases go through MakeMumbleSettings, which gives
 * settings, or nothing with the reason in `error`; the password is read from the settings by a
 * later call. The tests that write files each have a temporary folder, so the one thing reaching
 * beyond a test is the environment variable, which the password test sets and clears.
 */
#include "platform/mumble/MumbleIdentity.h"
#include "platform/mumble/MumbleSettings.h"
#include "platform/mumble/MumbleText.h"
#include "support/TestFiles.h"
#include "system/settings/Settings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

using mumble::MumbleOptions;

struct ServerCase {
  const char* server;
  const char* host; // null: refused
  // Not compared when the host is null, so the refused rows just give 0.
  quint16 port;
};

class MumbleAddress : public ::testing::TestWithParam<ServerCase> {};

TEST_P(MumbleAddress, IsParsedWithTheDefaultPortOrRefused)
{
  const ServerCase& c = GetParam();
  QString error;
  // The room and the folder are good in each case, so only the server's text can cause a refusal.
  const auto settings = mumble::MakeMumbleSettings(MumbleOptions{QString::fromUtf8(c.server), {}, {}},
                                                   QStringLiteral("Music/Lounge"), QStringLiteral("/tmp"), error);
  if (!c.host) {
    EXPECT_FALSE(settings);
    EXPECT_TRUE(error.startsWith(QStringLiteral("mumble server"))) << error.toStdString();
    return;
  }
  ASSERT_TRUE(settings) << error.toStdString();
  EXPECT_EQ(settings->host, QString::fromUtf8(c.host));
  EXPECT_EQ(settings->port, c.port);
}

// A port must be 1 to 65535, so 0 and 70000 are refused, and so is a colon with nothing after it,
// which does not fall back to 64738. A bare "::1" is taken whole as the host; giving an IPv6
// address a port takes brackets, as "[::1]:99", and the brackets are not part of the host.
INSTANTIATE_TEST_SUITE_P(Cases, MumbleAddress,
                         ::testing::Values(ServerCase{"example.org", "example.org", 64738},
                                           ServerCase{"example.org:1234", "example.org", 1234},
                                           ServerCase{"[::1]:99", "::1", 99}, ServerCase{"[::1]", "::1", 64738},
                                           ServerCase{"::1", "::1", 64738}, ServerCase{"example.org:", nullptr, 0},
                                           ServerCase{"example.org:0", nullptr, 0},
                                           ServerCase{"example.org:70000", nullptr, 0}, ServerCase{"[::1", nullptr, 0},
                                           ServerCase{":64738", nullptr, 0}, ServerCase{"a b", nullptr, 0}));

TEST(MumbleRoomName, IsAChannelPathAndTheListenAddressNamesIt)
{
  // The name is split at the slashes and each part trimmed, but a space inside a part stays:
  // "tunzel lounge" is one channel.
  EXPECT_EQ(mumble::ChannelPath(QStringLiteral(" Music / Lounge ")),
            (QStringList{QStringLiteral("Music"), QStringLiteral("Lounge")}));
  EXPECT_EQ(mumble::ChannelPath(QStringLiteral("tunzel lounge")), QStringList{QStringLiteral("tunzel lounge")});
  QString error;
  // Both sides of this slash are blank, so no channel is left to join and the settings are
  // refused.
  EXPECT_FALSE(mumble::MakeMumbleSettings(MumbleOptions{QStringLiteral("h"), {}, {}}, QStringLiteral(" / "),
                                          QStringLiteral("/tmp"), error));
  EXPECT_TRUE(error.contains(QStringLiteral("names no Mumble channel")));

  const auto settings =
      mumble::MakeMumbleSettings(MumbleOptions{QStringLiteral("127.0.0.1:7000"), {}, {}},
                                 QStringLiteral("Music/tunzel lounge"), QStringLiteral("/tmp"), error);
  ASSERT_TRUE(settings);
  // The space is percent-encoded, while the slash between the channels stays a separator.
  EXPECT_EQ(mumble::ListenUrl(*settings, settings->room),
            QStringLiteral("mumble://127.0.0.1:7000/Music/tunzel%20lounge"));
}

TEST(MumbleSettingsFile, NamesTheServerTheCaFileAndThePasswordFileAsIrcsKeysDo)
{
  QTemporaryDir dir;
  const QString path =
      WriteTestFile(dir, QStringLiteral("tunzel.ini"),
                    "mumble = mumble.example.org:7000\nca-file = /etc/ca.pem\npassword-file = /run/pw\n");
  const platform::Settings settings(path);
  // The options keep the server's text whole, port included; MakeMumbleSettings takes it apart.
  const MumbleOptions options = mumble::MumbleOptionsFromSettings(settings);
  EXPECT_EQ(options.server, QStringLiteral("mumble.example.org:7000"));
  EXPECT_EQ(options.caFile, QStringLiteral("/etc/ca.pem"));
  EXPECT_EQ(options.passwordFile, QStringLiteral("/run/pw"));
}

TEST(MumblePassword, ComesFromTheFileOrTheEnvironmentAndAReadableFileIsWarnedOf)
{
  QTemporaryDir dir;
  // The second line shows that the password ends at the first line break. The chmod sets the mode
  // outright, whatever the umask gave the new file.
  const QString path = WriteTestFile(dir, QStringLiteral("password"), "s3cret\nsecond line\n");
  ::chmod(QFile::encodeName(path).constData(), 0644);

  // Set while a password file is given too, to show that the file wins over the environment.
  qputenv(mumble::kMumblePasswordVariable, "from-environment");
  QString error;
  auto settings = mumble::MakeMumbleSettings(MumbleOptions{QStringLiteral("h"), {}, path}, QStringLiteral("Lounge"),
                                             dir.path(), error);
  ASSERT_TRUE(settings) << error.toStdString();
  EXPECT_EQ(settings->Password(error), QStringLiteral("s3cret"));
  // A loose mode is only warned of: the password above was still given. The warning must not carry
  // the password itself.
  const QStringList warnings = mumble::PasswordWarnings(*settings);
  ASSERT_EQ(warnings.size(), 1);
  EXPECT_TRUE(warnings[0].contains(QStringLiteral("can be read by other users")));
  EXPECT_FALSE(warnings[0].contains(QStringLiteral("s3cret")));

  ::chmod(QFile::encodeName(path).constData(), 0600);
  // The settings are the same object as before, so the mode is looked up at the call and not
  // remembered from when they were made.
  EXPECT_TRUE(mumble::PasswordWarnings(*settings).isEmpty());

  settings = mumble::MakeMumbleSettings(MumbleOptions{QStringLiteral("h"), {}, {}}, QStringLiteral("Lounge"),
                                        dir.path(), error);
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->Password(error), QStringLiteral("from-environment"));
  // The environment belongs to the whole process, so later tests would see the variable if it
  // stayed.
  qunsetenv(mumble::kMumblePasswordVariable);

  // A missing file is refused while the settings are made, before the password is asked for, and
  // the error opens with the option's name.
  EXPECT_FALSE(mumble::MakeMumbleSettings(MumbleOptions{QStringLiteral("h"), {}, dir.filePath(QStringLiteral("none"))},
                                          QStringLiteral("Lounge"), dir.path(), error));
  EXPECT_TRUE(error.startsWith(QStringLiteral("password-file"))) << error.toStdString();
}

TEST(MumbleIdentity, IsMadeOnFirstUseForTheUserAloneAndKeptAfterwards)
{
  QTemporaryDir home;
  // Neither "config" nor "tunzel" exists yet, so LoadIdentity has to make both folders.
  const QString dir = home.filePath(QStringLiteral("config/tunzel"));
  QString error;
  const auto first = mumble::LoadIdentity(dir, QStringLiteral("Owner"), error);
  ASSERT_TRUE(first) << error.toStdString();
  struct stat status {};
  ASSERT_EQ(::stat(QFile::encodeName(mumble::IdentityFile(dir)).constData(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600U);
  ASSERT_EQ(::stat(QFile::encodeName(dir).constData(), &status), 0);
  // The folder is checked only for having no rights for group and others; the file above must be
  // exactly 0600.
  EXPECT_EQ(status.st_mode & 0077, 0U);
  EXPECT_EQ(first->certificate.subjectInfo(QSslCertificate::CommonName).value(0), QStringLiteral("Owner"));

  // A file loosened by hand is made the user's alone again; the identity stays the same.
  ::chmod(QFile::encodeName(mumble::IdentityFile(dir)).constData(), 0644);
  const auto again = mumble::LoadIdentity(dir, QStringLiteral("Owner"), error);
  ASSERT_TRUE(again);
  // An equal certificate means the stored one was read back; a newly made one would differ.
  EXPECT_EQ(again->certificate, first->certificate);
  ASSERT_EQ(::stat(QFile::encodeName(mumble::IdentityFile(dir)).constData(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600U);
}

TEST(MumbleKnownServers, KeepTheFirstFingerprintAndTellAChange)
{
  QTemporaryDir dir;
  const mumble::KnownServers known(mumble::KnownServersFile(dir.path()));
  QByteArray pinned;
  EXPECT_EQ(known.Check(QStringLiteral("h:1"), "aa11", pinned), mumble::KnownServers::Verdict::FirstUse);
  QString error;
  ASSERT_TRUE(known.Remember(QStringLiteral("h:1"), "aa11", error)) << error.toStdString();
  ASSERT_TRUE(known.Remember(QStringLiteral("h:2"), "bb22", error));
  // The hex is compared without regard to case, so "AA11" matches the remembered "aa11".
  EXPECT_EQ(known.Check(QStringLiteral("h:1"), "AA11", pinned), mumble::KnownServers::Verdict::Known);
  // On a change the verdict comes with the remembered fingerprint in `pinned`, so both can be
  // shown; the new one does not replace it.
  EXPECT_EQ(known.Check(QStringLiteral("h:2"), "cc33", pinned), mumble::KnownServers::Verdict::Changed);
  EXPECT_EQ(pinned, "bb22");
  EXPECT_EQ(known.Check(QStringLiteral("h:3"), "cc33", pinned), mumble::KnownServers::Verdict::FirstUse);
  EXPECT_EQ(mumble::ShownFingerprint("ab01"), QStringLiteral("AB:01"));
}

TEST(MumbleText, AMembersHtmlIsShownAsItsText)
{
  // Tags go, a break or paragraph leaves a single space, and the ends are trimmed. Entities are
  // decoded without being read as tags again, so "&lt;script&gt;" stays visible as "<script>".
  // Control characters become U+FFFD; QStringLiteral takes its length from the literal, so the
  // text really does go on after U+0000.
  const std::vector<std::pair<QString, QString>> cases{
      {QStringLiteral("hello"), QStringLiteral("hello")},
      {QStringLiteral("<b>bold</b> &amp; <i>it</i>"), QStringLiteral("bold & it")},
      {QStringLiteral("one<br />two<p>three</p>"), QStringLiteral("one two three")},
      {QStringLiteral("&lt;script&gt;"), QStringLiteral("<script>")},
      {QStringLiteral("<a href=\"http://x\">link</a>"), QStringLiteral("link")},
      {QStringLiteral("  .stop  "), QStringLiteral(".stop")},
      {QStringLiteral("cut\u0000here \u001b[31mred\u0091x"), QStringLiteral("cut\uFFFDhere \uFFFD[31mred\uFFFDx")},
  };
  for (const auto& [html, text] : cases)
    EXPECT_EQ(mumble::TextOfHtml(html), text) << html.toStdString();
}

} // namespace
