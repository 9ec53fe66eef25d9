/*
 * Connects to a mount over a blocking socket, sends the GET by hand and decodes the MP3 body
 * through mpg123's feed mode, then measures the level and pitch of what came out. The socket is
 * read in one place, ReadSome, which gathers the response header first and passes everything after
 * it to Decode. Decode appends the left channel to m_pending, which Hear empties, fills and hands
 * out. Data moves only while a caller waits in one of these methods.
 */
#include "stream/Listener.h"

#include <QDeadlineTimer>
#include <QHostAddress>

#include <mpg123.h>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kPatienceMs = 60000;
} // namespace

double Heard::Rms() const
{
  if (left.empty())
    return 0.0;
  double sum = 0.0;
  for (const float s : left)
    sum += static_cast<double>(s) * s;
  return std::sqrt(sum / static_cast<double>(left.size()));
}

double Heard::Frequency() const
{
  float peak = 0.0F;
  for (const float s : left)
    peak = std::max(peak, std::fabs(s));
  // A tenth of the peak on either side of zero must be passed, so small ripples around zero are
  // not counted as crossings.
  const float threshold = peak * 0.1F;
  if (peak <= 0.0F || rate <= 0)
    return 0.0;
  // Counted from the first upward crossing to the last, so that the count covers whole periods.
  std::size_t first = 0;
  std::size_t last = 0;
  int crossings = 0;
  bool below = false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (left[i] < -threshold) {
      below = true;
    } else if (below && left[i] > threshold) {
      below = false;
      if (crossings == 0)
        first = i;
      last = i;
      ++crossings;
    }
  }
  // One crossing spans no period, and first would equal last in the division below.
  if (crossings < 2)
    return 0.0;
  // Crossings at samples 100, 200, 300 and 400 at 44100 Hz span three periods: 3 * 44100 / 300 =
  // 441 Hz.
  return (crossings - 1) * static_cast<double>(rate) / static_cast<double>(last - first);
}

Listener::Listener(quint16 port, const QString& mount)
{
  m_decoder = mpg123_new(nullptr, nullptr);
  if (m_decoder != nullptr) {
    mpg123_param(m_decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Clears the accepted output formats so that only the float ones added below remain; Decode
    // reads into a float buffer and relies on that.
    mpg123_format_none(m_decoder);
    for (const long rate : {22050L, 32000L, 44100L, 48000L})
      mpg123_format(m_decoder, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    mpg123_open_feed(m_decoder);
  }
  m_socket.connectToHost(QHostAddress::LocalHost, port);
  if (m_socket.waitForConnected(kPatienceMs))
    m_socket.write("GET " + mount.toUtf8() +
                   " HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: tunzel-test-listener\r\n\r\n");
}

Listener::~Listener()
{
  if (m_decoder != nullptr)
    mpg123_delete(m_decoder);
}

bool Listener::TunedIn()
{
  const QDeadlineTimer deadline(kPatienceMs);
  while (!m_answered && !deadline.hasExpired())
    if (!ReadSome(static_cast<int>(std::max<qint64>(1, deadline.remainingTime()))))
      break;
  return m_ok;
}

bool Listener::ReadSome(int timeoutMs)
{
  if (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(timeoutMs))
    return false;
  const QByteArray bytes = m_socket.readAll();
  if (m_answered) {
    m_received += bytes.size();
    Decode(bytes);
    return true;
  }
  // The header may arrive in pieces, so it is collected until its blank line; what follows that
  // line in the same read is already audio.
  m_header += bytes;
  const qsizetype end = m_header.indexOf("\r\n\r\n");
  if (end < 0)
    return true;
  m_answered = true;
  m_ok = m_header.startsWith("HTTP/1.0 200") || m_header.startsWith("HTTP/1.1 200");
  const QByteArray body = m_header.mid(end + 4);
  m_received += body.size();
  Decode(body);
  return true;
}

void Listener::Decode(const QByteArray& bytes)
{
  if (m_decoder == nullptr || bytes.isEmpty())
    return;
  mpg123_feed(m_decoder, reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<size_t>(bytes.size()));
  std::vector<float> buffer(8192);
  for (;;) {
    size_t done = 0;
    const int result = mpg123_read(m_decoder, buffer.data(), buffer.size() * sizeof(float), &done);
    if (result == MPG123_NEW_FORMAT) {
      int encoding = 0;
      mpg123_getformat(m_decoder, &m_pending.rate, &m_pending.channels, &encoding);
      continue;
    }
    // The last read can deliver samples along with a result other than MPG123_OK, so they are
    // stored before the loop ends.
    const std::size_t samples = done / sizeof(float);
    const int channels = std::max(m_pending.channels, 1);
    m_decoded += static_cast<qint64>(samples) / channels;
    for (std::size_t i = 0; i < samples; i += static_cast<std::size_t>(channels))
      m_pending.left.push_back(buffer[i]);
    if (result != MPG123_OK)
      break;
  }
}

Heard Listener::Hear(double seconds)
{
  // What was decoded before this call is not what is heard from now on.
  m_pending.left.clear();
  const QDeadlineTimer deadline(kPatienceMs);
  // A second without data does not end the wait, but a closed connection does, so the result can
  // be shorter than asked.
  while (m_pending.Seconds() < seconds && !deadline.hasExpired() && m_socket.state() == QAbstractSocket::ConnectedState)
    ReadSome(static_cast<int>(std::max<qint64>(1, std::min<qint64>(deadline.remainingTime(), 1000))));
  Heard heard = m_pending;
  const std::size_t wanted = static_cast<std::size_t>(seconds * static_cast<double>(heard.rate));
  if (heard.left.size() > wanted)
    heard.left.resize(wanted);
  m_pending.left.clear();
  return heard;
}
