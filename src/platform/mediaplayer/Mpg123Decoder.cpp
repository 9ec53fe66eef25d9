#include "platform/mediaplayer/Mpg123Decoder.h"

#include "platform/diagnostics/ReportOnce.h"

#include <QFile>

#include <mpg123.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

constexpr std::size_t kBytesPerFrame = Mpg123Decoder::kChannels * sizeof(float);

void ReportFailure(const char* call, const std::string& why, const QString& path)
{
  ReportOnce(std::string(call) + ": " + why + " (" + path.toStdString() + ")");
}

std::string HandleError(mpg123_handle* handle)
{
  return Mpg123Decoder::ErrorText(mpg123_errcode(handle));
}

bool LibraryReady()
{
  static const bool ready = [] {
    const int result = mpg123_init();
    if (result != MPG123_OK)
      ReportOnce("mpg123_init: " + Mpg123Decoder::ErrorText(result));
    return result == MPG123_OK;
  }();
  return ready;
}

/** Allows stereo float output at every rate mpg123 knows, so that it decodes at the file's own. */
bool AllowStereoFloatAtAnyRate(mpg123_handle* handle)
{
  if (mpg123_format_none(handle) != MPG123_OK)
    return false;
  const long* rates = nullptr;
  std::size_t count = 0;
  mpg123_rates(&rates, &count);
  for (std::size_t i = 0; i < count; ++i) {
    if (mpg123_format(handle, rates[i], MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK)
      return false;
  }
  return true;
}

} // namespace

Mpg123Decoder::FileDescriptor::~FileDescriptor()
{
  if (m_fd >= 0)
    ::close(m_fd);
}

void Mpg123Decoder::HandleDeleter::operator()(mpg123_handle_struct* handle) const noexcept
{
  mpg123_delete(handle);
}

std::string Mpg123Decoder::ErrorText(int code)
{
  const char* text = mpg123_plain_strerror(code);
  return text != nullptr ? text : "error " + std::to_string(code);
}

Mpg123Decoder::Mpg123Decoder(std::unique_ptr<FileDescriptor> file,
                             std::unique_ptr<mpg123_handle_struct, HandleDeleter> handle, long rate,
                             std::int64_t length)
    : m_file(std::move(file)), m_handle(std::move(handle)), m_rate(rate), m_length(length)
{
}

Mpg123Decoder::~Mpg123Decoder() = default;

std::unique_ptr<Mpg123Decoder> Mpg123Decoder::Open(const QString& path)
{
  if (!LibraryReady())
    return nullptr;

  // Non-blocking, so that a named pipe given as a song cannot hold the caller; the regular-file test
  // below turns it away.
  auto file = std::make_unique<FileDescriptor>(
      ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file->get() < 0) {
    ReportFailure("open", std::strerror(errno), path);
    return nullptr;
  }
  struct stat status {};
  if (::fstat(file->get(), &status) != 0) {
    ReportFailure("fstat", std::strerror(errno), path);
    return nullptr;
  }
  if (!S_ISREG(status.st_mode)) {
    ReportFailure("open", "not a regular file", path);
    return nullptr;
  }

  int error = MPG123_OK;
  std::unique_ptr<mpg123_handle_struct, HandleDeleter> handle(mpg123_new(nullptr, &error));
  if (!handle) {
    ReportFailure("mpg123_new", ErrorText(error), path);
    return nullptr;
  }
  mpg123_handle* const h = handle.get();
  // Gapless: the encoder's delay and padding are not part of the song, so they are neither played
  // nor counted. Quiet: mpg123 writes nothing itself; the one line a person sees is ours.
  if (mpg123_param(h, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0) != MPG123_OK) {
    ReportFailure("mpg123_param", HandleError(h), path);
    return nullptr;
  }
  if (!AllowStereoFloatAtAnyRate(h)) {
    ReportFailure("mpg123_format", HandleError(h), path);
    return nullptr;
  }
  if (mpg123_open_fd(h, file->get()) != MPG123_OK) {
    ReportFailure("mpg123_open_fd", HandleError(h), path);
    return nullptr;
  }
  // The scan reads the whole file for the exact length and the seek index. It also fails on a long
  // run of junk (zeros before the first frame, say) in a file that still plays; whether there is
  // audio is decided by the format and the length below, not by the scan.
  const int scanned = mpg123_scan(h);
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  const int format = mpg123_getformat(h, &rate, &channels, &encoding);
  if (format != MPG123_OK) {
    ReportFailure("mpg123_getformat",
                  format == MPG123_DONE ? std::string("no MPEG audio frame in the file") : HandleError(h),
                  path);
    return nullptr;
  }
  // From here on the output stays at this rate: a later part recorded at another rate (files glued
  // together) is resampled by mpg123 instead of changing the speed of what the device plays.
  if (mpg123_format_none(h) != MPG123_OK ||
      mpg123_format(h, rate, MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK) {
    ReportFailure("mpg123_format", HandleError(h), path);
    return nullptr;
  }
  const off_t length = mpg123_length(h);
  if (length <= 0) {
    if (scanned != MPG123_OK)
      ReportFailure("mpg123_scan", HandleError(h), path);
    else
      ReportFailure("mpg123_length", length < 0 ? HandleError(h) : std::string("no audio samples"), path);
    return nullptr;
  }
  return std::unique_ptr<Mpg123Decoder>(
      new Mpg123Decoder(std::move(file), std::move(handle), rate, static_cast<std::int64_t>(length)));
}

Mpg123Decoder::ReadResult Mpg123Decoder::Read(float* out, std::size_t frames) noexcept
{
  std::size_t bytes = 0;
  const int result = mpg123_read(m_handle.get(), out, frames * kBytesPerFrame, &bytes);
  ReadResult read;
  read.frames = bytes / kBytesPerFrame;
  if (result == MPG123_OK || result == MPG123_NEW_FORMAT)
    return read;
  read.end = true;
  if (result != MPG123_DONE) {
    const int code = result == MPG123_ERR ? mpg123_errcode(m_handle.get()) : result;
    read.error = code != MPG123_OK ? code : MPG123_ERR;
  }
  return read;
}

std::optional<std::int64_t> Mpg123Decoder::Seek(std::int64_t frame) noexcept
{
  const off_t reached = mpg123_seek(m_handle.get(), static_cast<off_t>(frame), SEEK_SET);
  if (reached < 0)
    return std::nullopt;
  return static_cast<std::int64_t>(reached);
}

std::string Mpg123Decoder::LastError() const { return HandleError(m_handle.get()); }

} // namespace platform
