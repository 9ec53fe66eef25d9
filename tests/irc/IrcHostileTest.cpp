// tunzel against a hostile or flooding server: a fake server (python, loopback) that sends what a
// real one never would, and the owner is still heard and answered.

#include "FakeServer.h"
#include "IrcServer.h"
#include "IrcText.h"
#include "IrcWorld.h"
#include "support/QtApplication.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryFile>

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own interface (its header is not always installed).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// The channel as it is written on the wire, with its "#". The client's RoomName() gives the same
// room without it.
const QString kLounge = QStringLiteral("#tunzellounge");

/**
 * The memory the process holds: its resident set or, under the address sanitizer (which keeps what
 * is freed in quarantine for a while), the bytes its heap has handed out and not had back.
 */
qint64 MemoryInUse()
{
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<qint64>(__sanitizer_get_current_allocated_bytes());
#else
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly))
    return -1;
  // The line looks like "VmRSS:   5120 kB". Cutting the six characters of the label and trimming
  // leaves "5120 kB", whose first word times 1024 gives 5242880 bytes.
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
  return -1;
#endif
}

/** Standard error into a file while it lives, for what tunzel tells there. */
class StderrCapture {
public:
  // Works on the file descriptor and not on a stream object, so it catches whatever the process
  // writes to standard error, by any library.
  StderrCapture()
  {
    // Has to be open before handle() is asked for, as a closed file has no descriptor.
    m_file.open();
    // What was buffered before the capture still goes to the real standard error and not into the
    // file.
    std::fflush(stderr);
    // Keeps a second descriptor on the real standard error, the only way back once dup2 has
    // replaced it.
    m_saved = ::dup(STDERR_FILENO);
    ::dup2(m_file.handle(), STDERR_FILENO);
  }
  ~StderrCapture() { Release(); }
  // A copy would hold the same saved descriptor, and both would restore and close it.
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Ends the capture: what is written after this call goes to the real standard error again.
  QString Text()
  {
    Release();
    // The redirected descriptor shares its position with the file, so the writes have left it at
    // the end.
    m_file.seek(0);
    return QString::fromUtf8(m_file.readAll());
  }

private:
  void Release()
  {
    // Release runs twice when Text() was called, once there and once in the destructor; the second
    // time there is nothing left to restore.
    if (m_saved < 0)
      return;
    // Flushed while the descriptor still leads to the file, or the last buffered lines would miss
    // it.
    std::fflush(stderr);
    ::dup2(m_saved, STDERR_FILENO);
    ::close(m_saved);
    m_saved = -1;
  }

  QTemporaryFile m_file;
  // The descriptor of the real standard error, owned here while the capture lasts; -1 when there
  // is none to restore.
  int m_saved = -1;
};

// Plays both ends of the connection in one process: the tests send raw lines as the server, then
// look at what tunzel sent back in `received` and at what its client shows. InTheLounge comes
// first in a test, unless the sign-on is itself what is tested.
class HostileServer : public ::testing::Test {
protected:
  static void SetUpTestSuite() { EnsureCoreApplication(); }

  /** tunzel signed on as `name`, welcomed with `isupport`, in the lounge and listening. */
  bool InTheLounge(const QString& name, const QString& isupport)
  {
    if (!server.Started()) {
      ADD_FAILURE() << server.error.toStdString();
      return false;
    }
    // Taken before tunzel starts, so that Welcome looks only at this sign-on. A test may sign on
    // several times with the same server, and `received` keeps the earlier lines.
    const qsizetype from = server.received.size();
    tunzel = std::make_unique<IrcWorld>(loop, IrcWorld::Settings(server.Port()));
    tunzel->Start(name);
    if (!server.Welcome(name, isupport, from) || !tunzel->InRoom(60)) {
      ADD_FAILURE() << "not in the lounge; tunzel sent: " << server.received.join(u'|').toStdString();
      return false;
    }
    tunzel->form.Chat1.StartScan();
    tunzel->Library({QStringLiteral("abba.mp3")});
    return true;
  }

  /** The owner types ".count" and the server hears the answer; where it stands in `received`. */
  qsizetype CountAnswered(double seconds = 60.0)
  {
    // Taken before the owner types, so the answer to an earlier ".count" is not mistaken for this
    // one. Callers treat a negative result as no answer in time.
    const qsizetype from = server.received.size();
    tunzel->Owner(QStringLiteral(".count"));
    return server.WaitFor(
        [](const QString& line) {
          return line.startsWith(QStringLiteral("PRIVMSG #tunzellounge :")) &&
                 line.contains(QStringLiteral("total mp3s"));
        },
        seconds, from);
  }

  // The order matters: members are destroyed from the last to the first, so tunzel goes while the
  // server and the loop it was given still exist.
  platform::QtEventLoop loop;
  FakeServer server{loop};
  std::unique_ptr<IrcWorld> tunzel;
};

TEST_F(HostileServer, ATwinUnderTheServersCaseMappingNeitherMovesNorRenamesTunzel)
{
  struct Case {
    const char* isupport; // empty: the server never sends ISUPPORT
    const char* twin;
  };
  const Case cases[] = {
      {"CASEMAPPING=ascii", "Bob\\"},
      {"CASEMAPPING=ascii", "Bob|_"},
      {"", "bob|"},
      {"CASEMAPPING=strict-rfc1459", "Bob^"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.twin);
    const QString twin = QString::fromUtf8(c.twin);
    ASSERT_TRUE(InTheLounge(QStringLiteral("Bob|"), QString::fromUtf8(c.isupport)));
    const qsizetype from = server.received.size();
    // The steps build on each other. If tunzel took the twin's NICK for its own it would believe
    // it was Robert, and the kick of Robert would then put it out of the room too.
    server.Send({QStringLiteral(":%1!t@h JOIN :%2").arg(twin, kLounge),
                 QStringLiteral(":%1!t@h PART %2 :bye").arg(twin, kLounge),
                 QStringLiteral(":%1!t@h JOIN :%2").arg(twin, kLounge),
                 QStringLiteral(":%1!t@h NICK :Robert").arg(twin),
                 QStringLiteral(":Op!o@h KICK %1 Robert :out").arg(kLounge)});
    ASSERT_GE(CountAnswered(), 0) << server.received.mid(from).join(u'|').toStdString();
    EXPECT_EQ(tunzel->client.ScreenName(), QStringLiteral("Bob|"));
    EXPECT_EQ(tunzel->client.RoomName(), QStringLiteral("tunzellounge"));
    EXPECT_TRUE(tunzel->client.Members().contains(QStringLiteral("Bob|")));
    // A PART or JOIN here would mean that tunzel thought it had been moved and tried to put that
    // right.
    for (const QString& line : server.received.mid(from))
      EXPECT_FALSE(line.startsWith(QStringLiteral("PART")) || line.startsWith(QStringLiteral("JOIN")))
          << line.toStdString();
    EXPECT_TRUE(tunzel->client.Status().isEmpty()) << tunzel->client.Status().toStdString();
    tunzel.reset(); // signs off; the next one's connection takes its place
  }
}

TEST_F(HostileServer, EmptyNicksOverLongPingsAndMalformedLinesLeaveTunzelListening)
{
  ASSERT_TRUE(InTheLounge(QStringLiteral("Owner"), QStringLiteral("CASEMAPPING=rfc1459")));
  const qsizetype from = server.received.size();
  server.Send({QStringLiteral("PING :") + QString(10000, u'x')});
  const qsizetype pong =
      server.WaitFor([](const QString& line) { return line.startsWith(QStringLiteral("PONG")); }, 60, from);
  ASSERT_GE(pong, 0);
  // The echoed text has to be cut: an IRC line may have 512 bytes with its line end, and the 2
  // stands for the CR LF that `received` does not keep.
  EXPECT_LE(server.received[pong].toUtf8().size() + 2, 512);

  // Each line lacks something a reader might count on: a parameter, a nick, a command or a
  // sensible value. The first two carry tunzel's own nick, so taking the empty name would show in
  // ScreenName() below.
  server.Send({QStringLiteral(":Owner!~tunzel@h NICK :"),
               QStringLiteral(":Owner!~tunzel@h NICK"),
               QString(),
               QStringLiteral(":"),
               QStringLiteral("::::"),
               QStringLiteral(":srv"),
               QStringLiteral("@@@ :"),
               QStringLiteral(":srv 353 Owner"),
               QStringLiteral(":srv 366"),
               QStringLiteral(":x!y@z JOIN"),
               QStringLiteral(":x!y@z JOIN :"),
               QStringLiteral(":x!y@z KICK"),
               QStringLiteral("KICK #tunzellounge"),
               QStringLiteral(":x PRIVMSG"),
               QStringLiteral("PRIVMSG #tunzellounge"),
               QStringLiteral(":srv 001"),
               QStringLiteral(":srv 005 Owner NICKLEN=-5 CHANTYPES= CASEMAPPING= PREFIX=( CHANMODES=, :x"),
               QStringLiteral(":srv 404"),
               QStringLiteral(":srv 473 Owner"),
               QStringLiteral(":Op!o@h MODE #tunzellounge +kkkk"),
               QStringLiteral(":Op!o@h MODE"),
               QStringLiteral("\x01\x02\x03 \x7F")});
  ASSERT_GE(CountAnswered(), 0);
  EXPECT_EQ(tunzel->client.ScreenName(), QStringLiteral("Owner"));
  EXPECT_EQ(tunzel->client.RoomName(), QStringLiteral("tunzellounge"));
  // Still being in the room is not enough, as tunzel could have signed off and come back; this
  // shows it never did.
  EXPECT_EQ(tunzel->signOffs, 0);
}

TEST_F(HostileServer, EveryRefusalIsToldToTheOwnerAndNeverShownInTheRoom)
{
  ASSERT_TRUE(InTheLounge(QStringLiteral("Owner"), QStringLiteral("CASEMAPPING=rfc1459")));
  const char* refusals[] = {
      ":srv 404 Owner #tunzellounge :Cannot send to channel",
      ":srv 482 Owner #tunzellounge :You're not channel operator",
      ":srv 477 Owner #tunzellounge :You need a registered nick",
      ":srv 489 Owner #secure :Cannot join channel; SSL users only",
      ":srv 442 Owner #elsewhere :You're not on that channel",
  };
  for (const char* refusal : refusals) {
    const QString line = QString::fromUtf8(refusal);
    const QString what = line.section(u' ', 3, 3);
    const QString reason = line.mid(line.indexOf(QStringLiteral(" :")) + 2);
    server.Send({line});
    const QString expected = QStringLiteral("the server refused %1: %2").arg(what, reason);
    EXPECT_TRUE(WaitFor(
        loop, [&] { return tunzel->client.Status() == expected; }, 60))
        << refusal << " shows " << tunzel->client.Status().toStdString();
    // No line of the room holds it (a line refused in the channel is marked, after it, by a note of the
    // client's own, which no chat monitor sees).
    for (const ShownLine& shown : tunzel->lines)
      EXPECT_FALSE(shown.text.contains(reason)) << shown.text.toStdString();
  }
  EXPECT_TRUE(tunzel->LinesFrom(QStringLiteral("srv")).isEmpty());
}

TEST_F(HostileServer, KickedAgainAndAgainTunzelComesBackLessOften)
{
  ASSERT_TRUE(InTheLounge(QStringLiteral("Owner"), QStringLiteral("CASEMAPPING=rfc1459")));
  // Sets a channel key after tunzel is in. It has to remember "sesame", because the JOIN expected
  // after each kick must carry it.
  server.Send({QStringLiteral(":Op!o@h MODE #tunzellounge +k sesame")});
  // The wait doubles with each kick: 1, 2, then 4 seconds. The 60 seconds below are only upper
  // limits.
  for (const char* delay : {"1", "2", "4"}) {
    SCOPED_TRACE(delay);
    const qsizetype from = server.received.size();
    server.Send({QStringLiteral(":Op!o@h KICK #tunzellounge Owner :go")});
    ASSERT_TRUE(WaitFor(
        loop,
        [&] {
          return tunzel->client.Status().contains(QStringLiteral("going back in %1 s").arg(QLatin1String(delay)));
        },
        60))
        << tunzel->client.Status().toStdString();
    // Typed while tunzel is out of the channel, so the line has to be kept until it is back.
    tunzel->Owner(QStringLiteral("said while out"));
    ASSERT_GE(server.WaitFor([](const QString& line) { return line == QStringLiteral("JOIN #tunzellounge sesame"); },
                             60, from),
              0);
    // The server's echo of the JOIN is what tells tunzel that it is in; the kept line is awaited
    // only after this.
    server.Send({QStringLiteral(":Owner!~tunzel@h JOIN :#tunzellounge")});
    ASSERT_GE(server.WaitFor(
                  [](const QString& line) { return line == QStringLiteral("PRIVMSG #tunzellounge :said while out"); },
                  60, from),
              0);
  }
  // Each line said while out went out once, after its return.
  EXPECT_EQ(server.received.count(QStringLiteral("PRIVMSG #tunzellounge :said while out")), 3);
  EXPECT_EQ(tunzel->client.RoomName(), QStringLiteral("tunzellounge"));
  EXPECT_TRUE(tunzel->client.Status().isEmpty());
}

TEST_F(HostileServer, TheServersNickLengthIsTheOneTheNickIsCutTo)
{
  ASSERT_TRUE(server.Started()) << server.error.toStdString();
  tunzel = std::make_unique<IrcWorld>(loop, IrcWorld::Settings(server.Port()));
  // The nick cannot have spaces, so they become underscores. This first nick has 25 characters,
  // since no length is known until the welcome brings NICKLEN=12.
  tunzel->Start(QStringLiteral("A Rather Long Screen Name"));
  ASSERT_TRUE(server.Heard(QStringLiteral("NICK A_Rather_Long_Screen_Name")));
  ASSERT_TRUE(server.Welcome(QStringLiteral("A_Rather_Long_Screen_Name"), QStringLiteral("NICKLEN=12")));
  ASSERT_TRUE(tunzel->InRoom(60));
  server.Drop();
  // Signing on again, the nick is cut to the length the server told, not to the shortest of all.
  ASSERT_TRUE(server.Heard(QStringLiteral("NICK A_Rather_Lon"), 60));
  // "A_Rather_Lon" already has the full 12 characters, so a nick in use is changed by putting an
  // underscore in place of the last one, not by adding to it.
  server.Send({QStringLiteral(":srv 433 * A_Rather_Lon :Nickname already in use")});
  ASSERT_TRUE(server.Heard(QStringLiteral("NICK A_Rather_Lo_")));
  // Erroneous although short enough: not the length; the fallback is tried.
  server.Send({QStringLiteral(":srv 432 * A_Rather_Lo_ :Erroneous nickname")});
  ASSERT_TRUE(server.Heard(QStringLiteral("NICK tunzel")));
}

TEST_F(HostileServer, AServerFloodingFiftyThousandLinesASecondDelaysNoAnswerAndGrowsNoMemory)
{
  ASSERT_TRUE(InTheLounge(QStringLiteral("Owner"), QStringLiteral("CASEMAPPING=rfc1459")));
  // Set up before the flood starts, to catch what tunzel says about dropped lines.
  StderrCapture errors;
  const qint64 before = MemoryInUse();
  server.Flood(QStringLiteral(":Op!o@h PRIVMSG #tunzellounge :flood line {n}, long enough to be a line of chat"), 50000,
               8.0);
  // The questions start only when a thousand flood lines have been shown, so they are asked in the
  // thick of it.
  ASSERT_TRUE(WaitFor(
      loop, [&] { return tunzel->LinesFrom(QStringLiteral("Op")).size() >= 1000; }, 60));

  double slowest = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double typed = loop.Now();
    // Waits up to 60 seconds, far over the limit below, so a slow answer is still measured and
    // printed.
    const qsizetype answer = CountAnswered();
    ASSERT_GE(answer, 0);
    slowest = std::max(slowest, server.receivedAt[answer] - typed);
  }
  std::printf("slowest answer during the flood: %.3f s\n", slowest);
  // Generous for a shared machine under the sanitizers; the figure itself is printed above.
  EXPECT_LT(slowest, 5.0);

  // Memory is read only after the flood has ended, so that the growth covers the whole of it.
  ASSERT_TRUE(WaitFor(
      loop, [&] { return server.flooded; }, 120));
  // At the rate asked for, 8 seconds make 400000 lines. A slow machine may send fewer, but with
  // 50000 or less the figures would prove little.
  EXPECT_GT(server.floodSent, 50000) << "the flood was no flood";
  const qint64 grown = MemoryInUse() - before;
  std::printf("memory in use grew by %.1f MB over %lld flood lines\n", grown / 1e6,
              static_cast<long long>(server.floodSent));
  EXPECT_LT(grown, 64LL * 1024 * 1024);
  // Lines that are not kept must be owned up to: tunzel has to say on standard error that it
  // dropped some.
  EXPECT_TRUE(errors.Text().contains(QStringLiteral("dropped")));
  EXPECT_EQ(tunzel->signOffs, 0);
}

/** A server that sends without end what tunzel would keep: the bound it passes and what tunzel says. */
struct MemoryBound {
  const char* what;
  /** Sent `rate` times a second, "{n}" counting up. */
  const char* flood;
  /** The flood comes before the welcome, during the negotiation an account starts. */
  bool whileRegistering;
  /** The server reads nothing more of what tunzel sends. */
  bool deaf;
  const char* told;
};

class HostileMemory : public HostileServer, public ::testing::WithParamInterface<MemoryBound> {};

TEST_P(HostileMemory, PastTheBoundTheConnectionIsDroppedWithOneLineSayingWhyAndMadeAgain)
{
  const MemoryBound& bound = GetParam();
  ASSERT_TRUE(server.Started()) << server.error.toStdString();
  StderrCapture errors;
  if (bound.whileRegistering) {
    irc::IrcSettings settings = IrcWorld::Settings(server.Port());
    settings.account = QStringLiteral("tunzelbot");
    settings.password = QStringLiteral("secret");
    tunzel = std::make_unique<IrcWorld>(loop, settings);
    tunzel->Start(QStringLiteral("Owner"));
    ASSERT_TRUE(server.Heard(QStringLiteral("CAP LS 302")));
  } else {
    ASSERT_TRUE(InTheLounge(QStringLiteral("Owner"), QStringLiteral("CASEMAPPING=rfc1459")));
    if (bound.deaf)
      server.Deaf();
  }
  const qint64 before = MemoryInUse();
  qint64 peak = before;
  constexpr qint64 kGrowthLimit = qint64{100} * 1000 * 1000;
  const qsizetype from = server.received.size();
  server.Flood(QString::fromUtf8(bound.flood), 20000, 30.0);
  // Until tunzel signs on anew, or its memory shows that it never will.
  const bool again = WaitFor(
      loop,
      [&] {
        peak = std::max(peak, MemoryInUse());
        return server.connections >= 2 || peak - before > kGrowthLimit;
      },
      120);
  std::printf("%s: memory in use %.1f MB before the flood, %.1f MB at most during it\n", bound.what, before / 1e6,
              peak / 1e6);
  EXPECT_LT(peak - before, kGrowthLimit);
  ASSERT_TRUE(again) << "the connection was never made again";
  ASSERT_TRUE(server.Welcome(QStringLiteral("Owner"), QStringLiteral("CASEMAPPING=rfc1459"), from));
  ASSERT_TRUE(tunzel->InRoom(60));
  const QString text = errors.Text();
  EXPECT_EQ(text.count(QString::fromUtf8(bound.told)), 1) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, HostileMemory,
    ::testing::Values(MemoryBound{"members",
                                  ":srv 353 Owner = #tunzellounge :{n}a {n}b {n}c {n}d {n}e {n}f {n}g {n}h {n}i {n}j",
                                  false, false, "the server named more than 100000 members of #tunzellounge"},
                      MemoryBound{"capabilities", "CAP * LS * :cap{n}a cap{n}b cap{n}c cap{n}d cap{n}e cap{n}f cap{n}g",
                                  true, false, "the server offered more than 1000 capabilities"},
                      MemoryBound{"unsent",
                                  "PING :{n} the server asks and never reads the answers, which pile up at tunzel",
                                  false, true, "the server read nothing of the last 1024 KB sent to it"}),
    [](const ::testing::TestParamInfo<MemoryBound>& bound) { return std::string(bound.param.what); });

} // namespace
