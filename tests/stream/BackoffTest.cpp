// Servers of the tests' own that misbehave in one way each: one takes the source connection, says yes
// and drops it at once (tunzel keeps trying, and the waits between its attempts go on growing as if
// each attempt had failed outright); one refuses the first title it is given, or never answers a
// title request at all (tunzel gives it again, and the audio flows on all the while).

#include "support/Console.h"
#include "support/QtApplication.h"
#include "support/RunningConsole.h"
#include "support/Tone.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

/** A socket listening on a free loopback port (given in `port`), or -1. */
int ListenOnLoopback(quint16& port)
{
  const int listening = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listening < 0 || ::bind(listening, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listening, 8) != 0 || ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listening >= 0)
      ::close(listening);
    return -1;
  }
  port = ntohs(address.sin_port);
  return listening;
}

/** What `client` sends up to the end of its request's head (or until it is quiet for 5 s). */
std::string ReadHead(int client)
{
  std::string head;
  char buffer[1024];
  pollfd reading{client, POLLIN, 0};
  while (head.find("\r\n\r\n") == std::string::npos && ::poll(&reading, 1, 5000) > 0) {
    const ssize_t got = ::read(client, buffer, sizeof buffer);
    if (got <= 0)
      break;
    head.append(buffer, static_cast<std::size_t>(got));
  }
  return head;
}

/**
 * Listens on a free loopback port; each connection is read up to the end of its request's head,
 * answered with 200 and closed. Remembers when each source request with a password came.
 */
class DroppingServer {
public:
  DroppingServer()
  {
    m_socket = ListenOnLoopback(port);
    if (m_socket < 0)
      return;
    m_thread = std::thread([this] { Serve(); });
  }

  ~DroppingServer()
  {
    m_stop = true;
    if (m_thread.joinable())
      m_thread.join();
    if (m_socket >= 0)
      ::close(m_socket);
  }

  DroppingServer(const DroppingServer&) = delete;
  DroppingServer& operator=(const DroppingServer&) = delete;

  std::vector<Clock::time_point> Arrivals() const
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_arrivals;
  }

  quint16 port = 0;

private:
  void Serve()
  {
    while (!m_stop) {
      pollfd listening{m_socket, POLLIN, 0};
      if (::poll(&listening, 1, 100) <= 0)
        continue;
      const int client = ::accept(m_socket, nullptr, nullptr);
      if (client < 0)
        continue;
      const std::string head = ReadHead(client);
      // libshout first asks without the password what the server wants, then sends the source
      // request proper with it: that one is the attempt. (A title request, with the password too,
      // may follow a connection that the server took.)
      if (head.find("\r\nAuthorization: ") != std::string::npos && head.find("/admin/metadata") == std::string::npos) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_arrivals.push_back(Clock::now());
      }
      static constexpr char kYes[] = "HTTP/1.0 200 OK\r\n\r\n";
      (void)::write(client, kYes, sizeof kYes - 1);
      ::close(client);
    }
  }

  int m_socket = -1;
  std::atomic<bool> m_stop{false};
  mutable std::mutex m_mutex;
  std::vector<Clock::time_point> m_arrivals;
  std::thread m_thread;
};

/**
 * Takes the source connection and keeps reading it, counting its bytes; answers the first request
 * to change the title with 500 and every later one with 200, or never answers any (the request's
 * connection stays open, unread). Remembers the title requests, and how many bytes of the stream
 * had come when each came.
 */
class TitleRefusingServer {
public:
  enum class Answer { RefuseTheFirst, Never };

  struct TitleRequest {
    std::string line; // the request's first line
    Clock::time_point when;
    std::uint64_t streamBytes; // of the source's stream, received by then
  };

  explicit TitleRefusingServer(Answer answer) : m_answer(answer)
  {
    m_socket = ListenOnLoopback(port);
    if (m_socket < 0)
      return;
    m_thread = std::thread([this] { Serve(); });
  }

  ~TitleRefusingServer()
  {
    m_stop = true;
    if (m_thread.joinable())
      m_thread.join();
    for (const int client : m_clients)
      ::close(client);
    for (const int client : m_unanswered)
      ::close(client);
    if (m_socket >= 0)
      ::close(m_socket);
  }

  TitleRefusingServer(const TitleRefusingServer&) = delete;
  TitleRefusingServer& operator=(const TitleRefusingServer&) = delete;

  std::vector<TitleRequest> TitleRequests() const
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_titles;
  }

  quint16 port = 0;

private:
  void Serve()
  {
    while (!m_stop) {
      std::vector<pollfd> watched{{m_socket, POLLIN, 0}};
      for (const int client : m_clients)
        watched.push_back({client, POLLIN, 0});
      if (::poll(watched.data(), watched.size(), 100) <= 0)
        continue;
      if ((watched[0].revents & POLLIN) != 0) {
        const int client = ::accept(m_socket, nullptr, nullptr);
        if (client >= 0)
          Take(client);
      }
      // The stream itself is read and thrown away, so that the sender never waits for room.
      char sink[4096];
      for (std::size_t i = 1; i < watched.size(); ++i) {
        if ((watched[i].revents & (POLLIN | POLLHUP)) == 0)
          continue;
        const ssize_t got = ::read(watched[i].fd, sink, sizeof sink);
        if (got <= 0)
          std::erase(m_clients, watched[i].fd);
        else
          m_streamBytes.fetch_add(static_cast<std::uint64_t>(got));
      }
    }
  }

  void Take(int client)
  {
    const std::string head = ReadHead(client);
    const bool title = head.find("/admin/metadata") != std::string::npos;
    const bool source = !title && head.find("\r\nAuthorization: ") != std::string::npos;
    bool refuse = false;
    if (title) {
      const std::lock_guard<std::mutex> lock(m_mutex);
      m_titles.push_back({head.substr(0, head.find("\r\n")), Clock::now(), m_streamBytes.load()});
      refuse = m_titles.size() == 1;
      if (m_answer == Answer::Never) {
        m_unanswered.push_back(client);
        return;
      }
    }
    static constexpr char kYes[] = "HTTP/1.0 200 OK\r\n\r\n";
    static constexpr char kNo[] = "HTTP/1.0 500 Internal Server Error\r\n\r\n";
    if (refuse)
      (void)::write(client, kNo, sizeof kNo - 1);
    else
      (void)::write(client, kYes, sizeof kYes - 1);
    if (source)
      m_clients.push_back(client);
    else
      ::close(client);
  }

  Answer m_answer;
  int m_socket = -1;
  std::atomic<bool> m_stop{false};
  std::atomic<std::uint64_t> m_streamBytes{0};
  mutable std::mutex m_mutex;
  std::vector<TitleRequest> m_titles;
  std::vector<int> m_clients;    // the server thread's own
  std::vector<int> m_unanswered; // the title requests left hanging
  std::thread m_thread;
};

QString WritePasswordFile(Console& console)
{
  const QString passwordFile = console.Folder(QStringLiteral("secrets")) + QStringLiteral("/stream-password");
  QFile file(passwordFile);
  if (file.open(QIODevice::WriteOnly)) {
    file.write("source-secret\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  }
  return passwordFile;
}

double Seconds(Clock::time_point from, Clock::time_point to)
{
  return std::chrono::duration<double>(to - from).count();
}

TEST(StreamBackoff, AServerThatDropsEachConnectionAtOnceIsAskedLessAndLessOften)
{
  EnsureCoreApplication();
  DroppingServer server;
  ASSERT_NE(server.port, 0);
  Console console;
  const QString passwordFile = WritePasswordFile(console);
  RunningConsole tunzel(console,
                        {QStringLiteral("--stream"), QStringLiteral("icecast://127.0.0.1:%1/m.mp3").arg(server.port),
                         QStringLiteral("--stream-password-file"), passwordFile});
  ASSERT_TRUE(tunzel.Started());

  // Waits of 1, 2 and 4 s after the first three attempts: four attempts in some 8 s.
  const QDeadlineTimer deadline(60000);
  while (server.Arrivals().size() < 4 && !deadline.hasExpired())
    QThread::msleep(100);
  const std::vector<Clock::time_point> arrivals = server.Arrivals();
  tunzel.Signal(SIGTERM);
  ASSERT_TRUE(tunzel.WaitForEnd());
  ASSERT_GE(arrivals.size(), 4U) << tunzel.err.toStdString();

  // Each wait is at least the doubled one (less a margin for when the server saw the attempt);
  // had each connection counted as made, every wait would be the first one, 1 s.
  const double waits[] = {1.0, 2.0, 4.0};
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_GT(Seconds(arrivals[i], arrivals[i + 1]), waits[i] - 0.5) << "wait " << i + 1;

  // The trouble is said once, as a drop at once; the stream never counted as going.
  EXPECT_EQ(tunzel.err.count(QStringLiteral("trying again")), 1) << tunzel.err.toStdString();
  EXPECT_EQ(tunzel.err.count(QStringLiteral("dropped the connection at once")), 1) << tunzel.err.toStdString();
  EXPECT_FALSE(tunzel.err.contains(QStringLiteral("streaming to"))) << tunzel.err.toStdString();
}

struct TitleCase {
  const char* name;
  TitleRefusingServer::Answer answer;
  const char* trouble; // what standard error says, once
};

void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }

class StreamTitle : public ::testing::TestWithParam<TitleCase> {};

// The title goes on a request of its own: whether the server refuses it or never answers it, the
// stream flows on at its rate, the title is asked for again, the trouble is said once, and the
// program ends at once when the owner ends it.
TEST_P(StreamTitle, ATitleTheServerDoesNotTakeIsGivenAgainWhileTheAudioFlowsOn)
{
  EnsureCoreApplication();
  TitleRefusingServer server(GetParam().answer);
  ASSERT_NE(server.port, 0);
  Console console;
  const QString music = console.Folder(QStringLiteral("music"));
  ASSERT_NO_FATAL_FAILURE(MakeTone(music + QStringLiteral("/beep.mp3"), 30, 44100, 440));
  RunningConsole tunzel(console,
                        {QStringLiteral("--stream"), QStringLiteral("icecast://127.0.0.1:%1/m.mp3").arg(server.port),
                         QStringLiteral("--stream-password-file"), WritePasswordFile(console)});
  ASSERT_TRUE(tunzel.Started());
  tunzel.Say(QStringLiteral(".dir ") + music);
  ASSERT_TRUE(tunzel.WaitForReply(QStringLiteral("mp3 directory")));
  tunzel.Say(QStringLiteral(".play beep"));
  ASSERT_TRUE(tunzel.WaitForReply(QStringLiteral("now playing")));

  const QDeadlineTimer deadline(60000);
  while (server.TitleRequests().size() < 2 && !deadline.hasExpired())
    QThread::msleep(100);
  const std::vector<TitleRefusingServer::TitleRequest> titles = server.TitleRequests();
  ASSERT_GE(titles.size(), 2U) << tunzel.Said().toStdString();
  for (const auto& request : titles)
    EXPECT_NE(request.line.find("song=beep"), std::string::npos) << request.line;
  // Between the two requests the stream went on at its 128 kbit/s (16,000 bytes a second), less a
  // margin for a busy machine; a sender waiting for the title sends nothing.
  const double seconds = Seconds(titles[0].when, titles[1].when);
  const double rate = static_cast<double>(titles[1].streamBytes - titles[0].streamBytes) / seconds;
  EXPECT_GT(rate, 0.7 * 16000) << "over " << seconds << " s";

  tunzel.Say(QStringLiteral(".exit"));
  tunzel.Say(QStringLiteral(".yes"));
  ASSERT_TRUE(tunzel.WaitForLine([](const QString& line) { return line.contains(QStringLiteral("unload")); }));
  const Clock::time_point unloaded = Clock::now();
  ASSERT_TRUE(tunzel.WaitForEnd());
  // The program ends within a second of the unload line; the margin is for a busy machine, and stays
  // below the title request's own timeout, so that an end that waits for the request fails.
  EXPECT_LT(Seconds(unloaded, Clock::now()), 3.0);
  EXPECT_EQ(tunzel.exitCode, 0);
  EXPECT_EQ(tunzel.err.count(QString::fromUtf8(GetParam().trouble)), 1) << tunzel.err.toStdString();
  EXPECT_EQ(tunzel.err.count(QStringLiteral("the title is asked for again")), 1) << tunzel.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Servers, StreamTitle,
    ::testing::Values(TitleCase{"Refusing", TitleRefusingServer::Answer::RefuseTheFirst,
                                "the server answered the title request with \"HTTP/1.0 500 Internal Server Error\""},
                      TitleCase{"Silent", TitleRefusingServer::Answer::Never,
                                "no answer to the title request within 4 s"}),
    [](const ::testing::TestParamInfo<TitleCase>& param) { return std::string(param.param.name); });

} // namespace
