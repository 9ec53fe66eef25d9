// The stream's source password on its way in: a file that others can read is warned of, so is a
// connection without TLS, and the environment variable does not stay in the process's environment
// once read.

#include "support/Console.h"
#include "support/QtApplication.h"
#include "support/RunningConsole.h"

#include <QFile>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Nothing listens there: the stream only tries, which these tests do not need more of.
const QString kNowhere = QStringLiteral("icecast://127.0.0.1:9/m.mp3");

// Rewrites one password file with five sets of permissions and runs the console once for each, so
// the warning is counted per run. A read bit for group or others brings it, a write bit alone does
// not, and the stream is set up in each case.
TEST(StreamPassword, AFileThatItsGroupOrOthersCanReadIsWarnedOfOnceAndStillUsed)
{
  struct Case {
    QFile::Permissions permissions;
    int warnings;
  };
  // Owner read and write are part of each case, so the next round can open the file again and
  // tunzel can read it.
  const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
  const Case cases[] = {
      {owner, 0},
      {owner | QFile::ReadGroup, 1},
      {owner | QFile::ReadOther, 1},
      {owner | QFile::ReadGroup | QFile::WriteGroup, 1},
      {owner | QFile::WriteOther, 0}, // others may change it, not read it
  };
  Console console;
  const QString file = console.Folder(QStringLiteral("secrets")) + QStringLiteral("/stream-password");
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.permissions));
    QFile password(file);
    ASSERT_TRUE(password.open(QIODevice::WriteOnly | QIODevice::Truncate));
    password.write("source-secret\n");
    password.close();
    // Set on each round after writing, because truncating an existing file leaves its old
    // permissions in place.
    ASSERT_TRUE(password.setPermissions(c.permissions));

    console.Run({QStringLiteral(".listen")},
                {QStringLiteral("--stream"), kNowhere, QStringLiteral("--stream-password-file"), file});
    ASSERT_TRUE(console.finished);
    EXPECT_EQ(console.exitCode, 0) << console.err.toStdString();
    // Counted, not just searched for, so a warning given twice fails as well.
    EXPECT_EQ(console.err.count(QStringLiteral("can be read by other users; chmod 600 it")), c.warnings)
        << console.err.toStdString();
    EXPECT_TRUE(console.out.join(u'\n').contains(QStringLiteral("listen \u203A http://127.0.0.1:9/m.mp3")))
        << "the stream was set up with the password";
    EXPECT_FALSE(console.err.contains(QStringLiteral("source-secret")));
  }
}

// The two addresses differ only in their scheme, so a difference in the warnings can come only
// from the use of TLS.
TEST(StreamPassword, AConnectionWithoutTlsIsWarnedOfOnce)
{
  struct Case {
    const char* url;
    int warnings;
  };
  const Case cases[] = {{"icecast://127.0.0.1:9/m.mp3", 1}, {"icecasts://127.0.0.1:9/m.mp3", 0}};
  Console console;
  const QString file = console.Folder(QStringLiteral("secrets")) + QStringLiteral("/stream-password");
  QFile password(file);
  ASSERT_TRUE(password.open(QIODevice::WriteOnly | QIODevice::Truncate));
  password.write("source-secret\n");
  password.close();
  // Readable by the owner only, which keeps the warning about other users out of this test.
  ASSERT_TRUE(password.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    console.Run({QStringLiteral(".listen")}, {QStringLiteral("--stream"), QString::fromLatin1(c.url),
                                              QStringLiteral("--stream-password-file"), file});
    ASSERT_TRUE(console.finished);
    EXPECT_EQ(console.exitCode, 0) << console.err.toStdString();
    EXPECT_EQ(console.err.count(QStringLiteral("source password goes to 127.0.0.1 without TLS")), c.warnings)
        << console.err.toStdString();
    EXPECT_FALSE(console.err.contains(QStringLiteral("source-secret")));
  }
}

// Hands the secret to a running tunzel in its environment, then looks for it through /proc, so it
// needs Linux. That file shows the memory the process was started with, where merely unsetting a
// variable can leave its bytes behind; they have to be overwritten.
TEST(StreamPassword, TheVariableIsZeroedInTheEnvironmentOnceRead)
{
  EnsureCoreApplication();
  Console console;
  console.environment.insert(QStringLiteral("TUNZEL_STREAM_PASSWORD"), QStringLiteral("env-secret-4711"));
  RunningConsole tunzel(console, {QStringLiteral("--stream"), kNowhere});
  ASSERT_TRUE(tunzel.Started());
  // The reply shows that the console is at work, which puts the look at the environment after
  // start-up.
  tunzel.Say(QStringLiteral(".listen"));
  ASSERT_TRUE(tunzel.WaitForReply(QStringLiteral("listen"))) << tunzel.err.toStdString();

  // What a look at the running process's environment finds.
  QFile environment(QStringLiteral("/proc/%1/environ").arg(tunzel.Pid()));
  ASSERT_TRUE(environment.open(QIODevice::ReadOnly));
  const QByteArray seen = environment.readAll();
  // Without this, an empty read would satisfy the next check too.
  EXPECT_TRUE(seen.contains("XDG_CONFIG_HOME=")) << "the environment was read";
  EXPECT_FALSE(seen.contains("env-secret-4711"));

  tunzel.Signal(SIGTERM);
  ASSERT_TRUE(tunzel.WaitForEnd());
  EXPECT_FALSE(tunzel.err.contains(QStringLiteral("env-secret-4711")));
}

} // namespace
