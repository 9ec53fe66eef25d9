/*
 * Opens a short-lived connection to an Icecast server, over TLS where asked, and either sends one
 * title update or finds out whether the server completes a TLS handshake. An Exchange carries one
 * such attempt: Connect must succeed first, StartTls follows if it is used, and Write and
 * ReadStatusLine then take TLS or the plain socket by whether an SSL object exists. The socket is
 * non-blocking, so a call that cannot go on ends in Wait, where the deadline and the stop flag are
 * checked. The reason for a failure goes into a string that the caller owns.
 */
#include "platform/stream/TitleRequest.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <QByteArray>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace stream {

namespace {

using Clock = std::chrono::steady_clock;

/** How long one wait lasts at most, so that a request told to give up does within it. */
constexpr auto kSlice = std::chrono::milliseconds(100);
/** The most of the answer that is read: its status line must end within it. */
constexpr std::size_t kMostRead = 4096;

struct SslContextDeleter {
  void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SslDeleter {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};
struct AddressesDeleter {
  // Frees the whole linked list, so only its head may be owned.
  void operator()(addrinfo* addresses) const { ::freeaddrinfo(addresses); }
};

/** A file descriptor, closed when it goes. */
class Socket {
public:
  Socket() = default;
  explicit Socket(int fd) : m_fd(fd) {}
  ~Socket()
  {
    if (m_fd >= 0)
      ::close(m_fd);
  }
  Socket(const Socket&) = delete;
  // A copy would close the same descriptor twice, the second time perhaps one that had been
  // reused.
  Socket& operator=(const Socket&) = delete;
  int get() const { return m_fd; }
  // Gives the descriptor away: the -1 left behind keeps the destructor from closing it.
  int release() { return std::exchange(m_fd, -1); }

private:
  int m_fd = -1;
};

bool IsIpAddress(const std::string& host)
{
  // Sixteen bytes hold an IPv6 address, the larger of the two. inet_pton takes no brackets, and
  // StreamTarget's host has none.
  unsigned char address[16];
  return ::inet_pton(AF_INET, host.c_str(), address) == 1 || ::inet_pton(AF_INET6, host.c_str(), address) == 1;
}

/** `text` with everything but printable ASCII shown as "?", for a line on standard error. */
std::string Printable(std::string text)
{
  for (char& c : text)
    if (c < 0x20 || c > 0x7E)
      c = '?';
  return text;
}

std::string Base64(const std::string& bytes)
{
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Three bytes, or a rest of one or two, make four digits: 7 bytes reserve (7 + 2) / 3 * 4 = 12.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    // Packs up to three bytes into 24 bits, absent ones as zero. "ab" gives 0x616200, whose
    // six-bit groups 24, 22 and 8 are "YWI", and "=" fills the fourth place. Without the casts a
    // byte above 0x7F could be negative and spill into its neighbours' bits.
    const unsigned value = static_cast<unsigned char>(bytes[i]) << 16U |
                           (left > 1 ? static_cast<unsigned char>(bytes[i + 1]) << 8U : 0U) |
                           (left > 2 ? static_cast<unsigned char>(bytes[i + 2]) : 0U);
    out += kDigits[(value >> 18U) & 63U];
    out += kDigits[(value >> 12U) & 63U];
    out += left > 1 ? kDigits[(value >> 6U) & 63U] : '=';
    out += left > 2 ? kDigits[value & 63U] : '=';
  }
  return out;
}

/**
 * One exchange on one connection, every wait bounded by the deadline and broken off within a
 * slice once `stop` holds.
 */
class Exchange {
public:
  // The deadline is fixed here, so connecting, handshake, writing and reading share one timeout.
  // `stop` and `error` are kept by reference and must outlive the exchange.
  Exchange(std::chrono::milliseconds timeout, const std::atomic<bool>& stop, std::string& error)
      : m_timeout(timeout), m_deadline(Clock::now() + timeout), m_stop(stop), m_error(error)
  {
  }

  // Tries the host's addresses in the resolver's order and keeps the first socket that connects.
  // When none does, the error tells of the last attempt that gave a reason.
  bool Connect(const std::string& host, quint16 port)
  {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int code = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); code != 0)
      return Failed(std::string("cannot find ") + host + " (" + ::gai_strerror(code) + ")");
    const std::unique_ptr<addrinfo, AddressesDeleter> addresses(found);
    for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
      // Non-blocking, because a blocking connect, send or recv would sit past the deadline without
      // looking at the stop flag.
      Socket attempt(::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
      if (attempt.get() < 0)
        continue;
      if (::connect(attempt.get(), address->ai_addr, address->ai_addrlen) != 0 && errno != EINPROGRESS) {
        m_error = std::string("cannot connect (") + std::strerror(errno) + ")";
        continue;
      }
      // A failed wait ends the whole attempt instead of moving to the next address, since the
      // deadline and the stop flag hold for all of them.
      if (!Wait(attempt.get(), POLLOUT))
        return false;
      int problem = 0;
      socklen_t length = sizeof problem;
      // A socket turns writable when its connection fails as well as when it succeeds; SO_ERROR
      // tells the two apart.
      if (::getsockopt(attempt.get(), SOL_SOCKET, SO_ERROR, &problem, &length) != 0 || problem != 0) {
        m_error = std::string("cannot connect (") + std::strerror(problem != 0 ? problem : errno) + ")";
        continue;
      }
      m_socket = std::make_unique<Socket>(attempt.release());
      return true;
    }
    // Still empty when no address even yielded a socket. This relies on the callers clearing the
    // string before they connect.
    if (m_error.empty())
      m_error = "cannot connect";
    return false;
  }

  /**
   * Speaks TLS from here on, the server's certificate verified for `host` (a name or an IP address),
   * unless `verify` is false (then only whether the server speaks TLS at all is found out).
   */
  bool StartTls(const std::string& host, const std::string& caFile, bool verify = true)
  {
    m_context.reset(SSL_CTX_new(TLS_client_method()));
    if (!m_context)
      return Failed("SSL_CTX_new failed");
    SSL_CTX_set_default_verify_paths(m_context.get());
    // Adds to the system's certificates rather than replacing them.
    if (!caFile.empty() && SSL_CTX_load_verify_locations(m_context.get(), caFile.c_str(), nullptr) != 1)
      return Failed("cannot read the CA certificates of " + caFile);
    SSL_CTX_set_verify(m_context.get(), verify ? SSL_VERIFY_PEER : SSL_VERIFY_NONE, nullptr);
    m_ssl.reset(SSL_new(m_context.get()));
    if (!m_ssl || SSL_set_fd(m_ssl.get(), m_socket->get()) != 1)
      return Failed("SSL_new failed");
    X509_VERIFY_PARAM* check = SSL_get0_param(m_ssl.get());
    // An address is matched against the certificate's IP entries and sent without SNI, which
    // carries host names only.
    if (IsIpAddress(host)) {
      if (X509_VERIFY_PARAM_set1_ip_asc(check, host.c_str()) != 1)
        return Failed("cannot check the certificate for " + host);
    } else {
      // A wildcard must fill its whole label: "*.example.org" can match, "w*.example.org" cannot.
      X509_VERIFY_PARAM_set_hostflags(check, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
      if (SSL_set_tlsext_host_name(m_ssl.get(), host.c_str()) != 1 ||
          X509_VERIFY_PARAM_set1_host(check, host.c_str(), 0) != 1)
        return Failed("cannot check the certificate for " + host);
    }
    for (;;) {
      // SSL_get_error also looks at this thread's error queue, so an entry left from an earlier
      // call would distort its answer.
      ERR_clear_error();
      const int done = SSL_connect(m_ssl.get());
      if (done == 1)
        return true;
      if (!WaitForSsl(SSL_get_error(m_ssl.get(), done))) {
        if (m_error.empty())
          m_error = verify && SSL_get_verify_result(m_ssl.get()) != X509_V_OK
                        ? "the server's TLS certificate could not be verified (--ca-file FILE trusts a CA of your own)"
                        : "the TLS handshake failed";
        return false;
      }
    }
  }

  bool Write(const std::string& bytes)
  {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      if (m_ssl) {
        ERR_clear_error();
        // After a WANT result, OpenSSL expects the same buffer and length again. `sent` has not
        // moved then, so the repeated call passes exactly those.
        const int done = SSL_write(m_ssl.get(), bytes.data() + sent, static_cast<int>(bytes.size() - sent));
        if (done > 0)
          sent += static_cast<std::size_t>(done);
        else if (!WaitForSsl(SSL_get_error(m_ssl.get(), done)))
          return m_error.empty() ? Failed("the connection broke") : false;
      } else {
        // Without MSG_NOSIGNAL, sending to a connection the server has closed would raise SIGPIPE,
        // which by default ends the process.
        const ssize_t done = ::send(m_socket->get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (done > 0)
          sent += static_cast<std::size_t>(done);
        else if (errno != EAGAIN && errno != EINTR)
          return Failed(std::string("the connection broke (") + std::strerror(errno) + ")");
        else if (!Wait(m_socket->get(), POLLOUT))
          return false;
      }
    }
    return true;
  }

  /** Reads until the answer's first line has come whole, or the server closed; that line. */
  bool ReadStatusLine(std::string& line)
  {
    std::string answer;
    char buffer[1024];
    // Searches everything gathered so far, because "\r" and "\n" may arrive in separate reads. The
    // size is checked before a read, so 4095 bytes can still grow by 1024 to 5119.
    while (answer.find("\r\n") == std::string::npos && answer.size() < kMostRead) {
      std::size_t got = 0;
      bool ended = false;
      if (!ReadSome(buffer, sizeof buffer, got, ended))
        return false;
      if (ended)
        break;
      answer.append(buffer, got);
    }
    // With no line end found, substr takes the whole answer, so a line cut short by the server's
    // closing is still used.
    line = answer.substr(0, answer.find("\r\n"));
    if (line.empty())
      return Failed("the server closed the title request without an answer");
    return true;
  }

private:
  // Returns false so that a caller can record the reason and give up in one statement.
  bool Failed(std::string why)
  {
    m_error = std::move(why);
    return false;
  }

  /**
   * Reads what has come into `buffer` (`got` bytes, waiting for them); `ended` when the server closed.
   * False when the wait ran out or the connection broke.
   */
  bool ReadSome(char* buffer, std::size_t size, std::size_t& got, bool& ended)
  {
    for (;;) {
      if (m_ssl) {
        ERR_clear_error();
        const int done = SSL_read(m_ssl.get(), buffer, static_cast<int>(size));
        if (done > 0) {
          got = static_cast<std::size_t>(done);
          return true;
        }
        const int why = SSL_get_error(m_ssl.get(), done);
        ended = why == SSL_ERROR_ZERO_RETURN || why == SSL_ERROR_SYSCALL;
        if (ended)
          return true;
        if (!WaitForSsl(why))
          return false;
        continue;
      }
      const ssize_t done = ::recv(m_socket->get(), buffer, size, 0);
      if (done > 0) {
        got = static_cast<std::size_t>(done);
        return true;
      }
      // A receive error other than "try again" counts as the end too; ReadStatusLine then judges
      // by the bytes that came before it.
      ended = done == 0 || (errno != EAGAIN && errno != EINTR);
      if (ended)
        return true;
      if (!Wait(m_socket->get(), POLLIN))
        return false;
    }
  }

  /** Waits for `events` on `fd`, a slice at a time; false (and why) past the deadline or once stopped. */
  bool Wait(int fd, short events)
  {
    for (;;) {
      // Relaxed order is enough: the flag alone matters here, and no other data is read on the
      // strength of it.
      if (m_stop.load(std::memory_order_relaxed))
        return Failed("the stream ends");
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now());
      if (left.count() <= 0)
        return Failed("no answer to the title request within " +
                      std::to_string(std::chrono::duration_cast<std::chrono::seconds>(m_timeout).count()) + " s");
      pollfd watched{fd, events, 0};
      // `left` was cut to whole milliseconds, and the added one covers the lost fraction. With 250
      // ms left poll gets 101, with 30 ms left it gets 31.
      const int ready = ::poll(&watched, 1, static_cast<int>(std::min(left, kSlice).count()) + 1);
      // Errors and hang-ups also make poll return above zero; the caller's next socket or SSL call
      // then meets them.
      if (ready > 0)
        return true;
      if (ready < 0 && errno != EINTR)
        return Failed(std::string("poll: ") + std::strerror(errno));
    }
  }

  /** After an SSL call that did not finish: waits for what it needs; false when it failed outright. */
  bool WaitForSsl(int why)
  {
    // The direction comes from what OpenSSL asks for, not from the call made: a read may first
    // have to send, and a write to receive.
    if (why == SSL_ERROR_WANT_READ)
      return Wait(m_socket->get(), POLLIN);
    if (why == SSL_ERROR_WANT_WRITE)
      return Wait(m_socket->get(), POLLOUT);
    return false;
  }

  std::chrono::milliseconds m_timeout;
  // Wait measures against this fixed point, so interrupted or repeated polls do not lengthen the
  // timeout.
  Clock::time_point m_deadline;
  const std::atomic<bool>& m_stop;
  std::string& m_error;
  std::unique_ptr<Socket> m_socket;
  std::unique_ptr<SSL_CTX, SslContextDeleter> m_context;
  std::unique_ptr<SSL, SslDeleter> m_ssl; // after the context and before the socket it uses
};

} // namespace

bool ServerSpeaksTls(const StreamTarget& target, std::chrono::milliseconds timeout, const std::atomic<bool>& stop,
                     std::string& error)
{
  error.clear();
  const std::string host = target.host.toStdString();
  Exchange exchange(timeout, stop, error);
  if (!exchange.Connect(host, target.port))
    return true; // not reached at all: that is for the connection itself to say
  if (exchange.StartTls(host, {}, false))
    return true;
  // Once stopped, the handshake's failure says nothing about the server, so whatever reason the
  // exchange left stays.
  if (!stop.load(std::memory_order_relaxed))
    error = "the server does not speak TLS (is the port a plain http:// one? icecast:// streams without TLS)";
  return false;
}

TitleRequest::TitleRequest(StreamTarget target, Secret authorization, std::string caFile)
    : m_target(std::move(target)), m_authorization(std::move(authorization)), m_caFile(std::move(caFile))
{
}

Secret TitleRequest::SourceAuthorization(const Secret& password)
{
  std::string login = std::string("source:") + password.c_str();
  std::string value = "Basic " + Base64(login);
  // Built before the wipes, since it reads from `value`.
  Secret authorization(value.data(), value.size());
  WipeString(login);
  WipeString(value);
  return authorization;
}

bool TitleRequest::Send(const std::string& utf8, std::chrono::milliseconds timeout, const std::atomic<bool>& stop)
{
  m_error.clear();
  const std::string host = m_target.host.toStdString();
  Exchange exchange(timeout, stop, m_error);
  if (!exchange.Connect(host, m_target.port))
    return false;
  if (m_target.tls && !exchange.StartTls(host, m_caFile))
    return false;

  // Encodes everything but letters, digits and "-._~", so "/live" becomes "%2Flive", and an "&" or
  // line break in a title cannot end the parameter or the request line.
  const QByteArray mount = QByteArray::fromStdString(m_target.mount.toStdString()).toPercentEncoding();
  const QByteArray song = QByteArray::fromStdString(utf8).toPercentEncoding();
  // The brackets keep an IPv6 address's colons apart from the port's: "::1" with port 8000 gives
  // "[::1]:8000".
  const std::string hostHeader =
      (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(m_target.port);
  std::string request = "GET /admin/metadata?mode=updinfo&mount=" + mount.toStdString() +
                        "&song=" + song.toStdString() + "&charset=UTF-8 HTTP/1.1\r\nHost: " + hostHeader +
                        "\r\nUser-Agent: tunzel/" TUNZEL_VERSION "\r\nAuthorization: " + m_authorization.c_str() +
                        "\r\nConnection: close\r\n\r\n";
  const bool written = exchange.Write(request);
  // The request holds the login, so it is wiped before the result is looked at, on success and
  // failure alike.
  WipeString(request);
  std::string status;
  if (!written || !exchange.ReadStatusLine(status))
    return false;
  // "HTTP/1.0 200 OK": the code stands after the first blank.
  const std::size_t blank = status.find(' ');
  // In "HTTP/1.0 200 OK" the blank is at 8 and the three characters from 9 are "200". Without a
  // blank the code stays empty and the answer is reported as it came.
  const std::string code = blank == std::string::npos ? std::string() : status.substr(blank + 1, 3);
  if (code == "200")
    return true;
  if (code == "401" || code == "403")
    m_error = "the server refused the title request (" + Printable(status) + "): wrong password";
  else
    m_error = "the server answered the title request with \"" + Printable(status) + "\"";
  return false;
}

} // namespace stream
