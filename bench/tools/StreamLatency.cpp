// bench_stream_latency PORT MOUNT SECONDS: listens to http://127.0.0.1:PORT/MOUNT as a player would,
// decodes what arrives with libmpg123, and prints on standard output, each time as seconds since the
// epoch (CLOCK_REALTIME, so that a shell's `date +%s.%N` compares with it):
//   connected T        the server answered and audio flows
//   sound T OFFSET     a sample louder than -40 dBFS arrived, after at least 0.5 s of silence; OFFSET
//                      is where it stands in the stream, in seconds from the first sample received
//                      (a player that starts at once plays it at connected + OFFSET)
//   decoded T SECONDS  after each read: the seconds of audio decoded so far
// one "sound" line for each return of sound after silence, until SECONDS have passed.

#include <mpg123.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

double Now() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

} // namespace

int main(int argc, char** argv)
{
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench_stream_latency PORT MOUNT SECONDS\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const std::string mount = argv[2];
  const double until = Now() + std::atof(argv[3]);

  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::fprintf(stderr, "bench_stream_latency: connect: %s\n", std::strerror(errno));
    return 1;
  }
  const std::string request = "GET " + mount + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
  if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
    return 1;

  mpg123_handle* decoder = mpg123_new(nullptr, nullptr);
  mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  mpg123_format_none(decoder);
  mpg123_format(decoder, 44100, MPG123_STEREO | MPG123_MONO, MPG123_ENC_FLOAT_32);
  mpg123_open_feed(decoder);

  std::string header;
  bool flowing = false;
  long rate = 44100;
  int channels = 2;
  double quietSamples = 0.0;
  double samples = 0.0; // decoded, all channels
  bool silent = false;  // a sound counts only after half a second of silence
  std::vector<unsigned char> chunk(16384);
  std::vector<float> pcm(16384);
  while (Now() < until) {
    pollfd wait{fd, POLLIN, 0};
    if (::poll(&wait, 1, 200) <= 0)
      continue;
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n <= 0)
      break;
    const double arrived = Now();
    std::size_t start = 0;
    if (!flowing) {
      header.append(reinterpret_cast<const char*>(chunk.data()), static_cast<std::size_t>(n));
      const std::size_t end = header.find("\r\n\r\n");
      if (end == std::string::npos)
        continue;
      if (header.compare(0, 12, "HTTP/1.0 200") != 0 && header.compare(0, 12, "HTTP/1.1 200") != 0) {
        std::fprintf(stderr, "bench_stream_latency: %s\n", header.substr(0, header.find('\r')).c_str());
        return 1;
      }
      flowing = true;
      std::printf("connected %.6f\n", arrived);
      std::fflush(stdout);
      start = static_cast<std::size_t>(n) - (header.size() - end - 4);
    }
    mpg123_feed(decoder, chunk.data() + start, static_cast<std::size_t>(n) - start);
    for (;;) {
      std::size_t done = 0;
      const int result = mpg123_read(decoder, pcm.data(), pcm.size() * sizeof(float), &done);
      if (result == MPG123_NEW_FORMAT) {
        int encoding = 0;
        mpg123_getformat(decoder, &rate, &channels, &encoding);
        continue;
      }
      const double quietEnough = 0.5 * static_cast<double>(rate) * channels;
      for (std::size_t i = 0; i < done / sizeof(float); ++i) {
        if (std::fabs(pcm[i]) > 0.01F) {
          if (silent) {
            std::printf("sound %.6f %.6f\n", arrived, (samples + static_cast<double>(i)) / (rate * channels));
            std::fflush(stdout);
          }
          silent = false;
          quietSamples = 0.0;
        } else if (++quietSamples >= quietEnough) {
          silent = true;
        }
      }
      samples += static_cast<double>(done / sizeof(float));
      if (result != MPG123_OK)
        break;
    }
    std::printf("decoded %.6f %.6f\n", arrived, samples / (rate * channels));
    std::fflush(stdout);
  }
  mpg123_delete(decoder);
  ::close(fd);
  return 0;
}
