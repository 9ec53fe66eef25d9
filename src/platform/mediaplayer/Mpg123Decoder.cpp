#include "platform/mediaplayer/Mpg123Decoder.h"

#include "platform/mediaplayer/FileSource.h"
#include "system/diagnostics/ReportOnce.h"
#include "system/files/NativeName.h"

#include <QFile>

#include <mpg123.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace platform {

namespace {

constexpr std::size_t kBytesPerFrame = Decoder::kChannels * sizeof(float);

/** How every handle decodes: gapless, quiet, and past an ID3v2 tag without reading it. */
constexpr long kDecoderFlags = MPG123_GAPLESS | MPG123_QUIET | MPG123_SKIP_ID3V2;

/** The text for an mpg123 error code; it lives as long as the program. */
const char* ErrorText(int code)
{
  const char* text = mpg123_plain_strerror(code);
  return text != nullptr ? text : "unknown error";
}

std::string HandleError(mpg123_handle* handle) { return ErrorText(mpg123_errcode(handle)); }

ssize_t ReadSource(void* source, void* buffer, std::size_t bytes) noexcept
{
  return static_cast<FileSource*>(source)->Read(buffer, bytes);
}

off_t SeekSource(void* source, off_t offset, int whence) noexcept
{
  return static_cast<FileSource*>(source)->Seek(offset, whence);
}

/** Makes `handle` read through `source` and opens it; false when libmpg123 refuses. */
bool OpenThrough(mpg123_handle* handle, FileSource& source)
{
  return mpg123_replace_reader_handle(handle, &ReadSource, &SeekSource, nullptr) == MPG123_OK &&
         mpg123_open_handle(handle, &source) == MPG123_OK;
}

bool LibraryReady()
{
  static const bool ready = [] {
    const int result = mpg123_init();
    if (result != MPG123_OK)
      ReportOnce("player", "mpg123_init", ErrorText(result), "no MP3 is played");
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

/** Frames decoded at Open to make sure that the file holds sound. */
constexpr std::size_t kProbeFrames = 1152;

/**
 * Reads the format of the first frame and fixes the output to it. From here on the output stays at
 * this rate: a later part recorded at another rate (files glued together) is resampled by mpg123
 * instead of changing the speed of what the device plays.
 */
bool FixFormat(mpg123_handle* h, long& rate, const QString& path)
{
  int channels = 0;
  int encoding = 0;
  const int format = mpg123_getformat(h, &rate, &channels, &encoding);
  if (format != MPG123_OK) {
    ReportSongFailure("mpg123_getformat",
                      format == MPG123_DONE ? std::string("no MPEG audio frame in the file") : HandleError(h), path);
    return false;
  }
  if (mpg123_format_none(h) != MPG123_OK || mpg123_format(h, rate, MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK) {
    ReportSongFailure("mpg123_format", HandleError(h), path);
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

void Mpg123Decoder::HandleDeleter::operator()(mpg123_handle_struct* handle) const noexcept { mpg123_delete(handle); }

Mpg123Decoder::Mpg123Decoder(std::unique_ptr<FileDescriptor> file, std::unique_ptr<FileSource> source,
                             std::unique_ptr<mpg123_handle_struct, HandleDeleter> handle, long rate,
                             std::int64_t length, QString path, std::vector<float> probe)
    : m_file(std::move(file)), m_source(std::move(source)), m_handle(std::move(handle)), m_rate(rate), m_length(length),
      m_path(std::move(path)), m_probe(std::move(probe))
{
}

Mpg123Decoder::~Mpg123Decoder() = default;

std::unique_ptr<Decoder> Mpg123Decoder::Open(const QString& path)
{
  if (!LibraryReady())
    return nullptr;

  // Non-blocking, so that a named pipe given as a song cannot hold the caller; the regular-file test
  // below turns it away.
  auto file = std::make_unique<FileDescriptor>(
      ::open(platform::NativeFileName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file->get() < 0) {
    ReportSongFailure("open", std::strerror(errno), path);
    return nullptr;
  }
  struct stat status {};
  if (::fstat(file->get(), &status) != 0) {
    ReportSongFailure("fstat", std::strerror(errno), path);
    return nullptr;
  }
  if (!S_ISREG(status.st_mode)) {
    ReportSongFailure("open", "not a regular file", path);
    return nullptr;
  }

  int error = MPG123_OK;
  std::unique_ptr<mpg123_handle_struct, HandleDeleter> handle(mpg123_new(nullptr, &error));
  if (!handle) {
    ReportSongFailure("mpg123_new", ErrorText(error), path);
    return nullptr;
  }
  mpg123_handle* const h = handle.get();
  // Gapless: the encoder's delay and padding are not part of the song, so they are neither played
  // nor counted. Quiet: mpg123 writes nothing itself; the one line a person sees is ours. ID3v2
  // tags are skipped by a seek, not read: one can be 256 MiB, and this runs on the loop's thread.
  if (mpg123_param(h, MPG123_ADD_FLAGS, kDecoderFlags, 0) != MPG123_OK) {
    ReportSongFailure("mpg123_param", HandleError(h), path);
    return nullptr;
  }
  if (!AllowStereoFloatAtAnyRate(h)) {
    ReportSongFailure("mpg123_format", HandleError(h), path);
    return nullptr;
  }
  auto source = std::make_unique<FileSource>(file->get());
  if (!OpenThrough(h, *source)) {
    ReportSongFailure("mpg123_open_handle", HandleError(h), path);
    return nullptr;
  }
  long rate = 0;
  if (!FixFormat(h, rate, path))
    return nullptr;
  // The start of the file decoded once: a file that holds no sound is refused here, not found silent
  // later. What it decoded is the first that Read gives, so nothing is decoded twice.
  std::vector<float> probe(kProbeFrames * kChannels);
  std::size_t bytes = 0;
  const int read = mpg123_read(h, probe.data(), probe.size() * sizeof(float), &bytes);
  if (bytes < kBytesPerFrame) {
    ReportSongFailure("mpg123_read",
                      read == MPG123_DONE || read == MPG123_OK ? std::string("no audio samples") : HandleError(h),
                      path);
    return nullptr;
  }
  probe.resize(bytes / kBytesPerFrame * kChannels);
  // Without a scan this is the info frame's count, or a guess from the file's size.
  const off_t length = mpg123_length(h);
  return std::unique_ptr<Mpg123Decoder>(new Mpg123Decoder(std::move(file), std::move(source), std::move(handle), rate,
                                                          length > 0 ? static_cast<std::int64_t>(length) : 0, path,
                                                          std::move(probe)));
}

std::optional<std::int64_t> Mpg123Decoder::MeasureLength(const std::atomic<bool>& cancel) const
{
  const long rate = m_rate;
  if (!LibraryReady())
    return std::nullopt;
  int error = MPG123_OK;
  std::unique_ptr<mpg123_handle_struct, HandleDeleter> handle(mpg123_new(nullptr, &error));
  if (!handle)
    return std::nullopt;
  mpg123_handle* const h = handle.get();
  FileSource source(m_file->get(), &cancel);
  if (mpg123_param(h, MPG123_ADD_FLAGS, kDecoderFlags, 0) != MPG123_OK || !AllowStereoFloatAtAnyRate(h) ||
      !OpenThrough(h, source))
    return std::nullopt;
  long found = 0;
  int channels = 0;
  int encoding = 0;
  if (mpg123_getformat(h, &found, &channels, &encoding) != MPG123_OK || found != rate ||
      mpg123_format_none(h) != MPG123_OK || mpg123_format(h, rate, MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK)
    return std::nullopt;
  // A scan that fails on junk still counts what it found, as decoding would.
  static_cast<void>(mpg123_scan(h));
  if (cancel.load(std::memory_order_relaxed))
    return std::nullopt;
  const off_t length = mpg123_length(h);
  if (length <= 0)
    return std::nullopt;
  return static_cast<std::int64_t>(length);
}

Mpg123Decoder::ReadResult Mpg123Decoder::Read(float* out, std::size_t frames) noexcept
{
  if (m_probeTaken < m_probe.size()) {
    const std::size_t take = std::min(frames * kChannels, m_probe.size() - m_probeTaken);
    std::copy_n(m_probe.data() + m_probeTaken, take, out);
    m_probeTaken += take;
    return ReadResult{take / kChannels, false, nullptr};
  }
  std::size_t bytes = 0;
  const int result = mpg123_read(m_handle.get(), out, frames * kBytesPerFrame, &bytes);
  ReadResult read;
  read.frames = bytes / kBytesPerFrame;
  if (result == MPG123_OK || result == MPG123_NEW_FORMAT)
    return read;
  read.end = true;
  if (result != MPG123_DONE) {
    const int code = result == MPG123_ERR ? mpg123_errcode(m_handle.get()) : result;
    read.error = ErrorText(code != MPG123_OK ? code : MPG123_ERR);
  }
  return read;
}

std::optional<std::int64_t> Mpg123Decoder::Seek(std::int64_t frame) noexcept
{
  m_probeTaken = m_probe.size(); // what was decoded at the opening is behind whatever a seek reaches
  const off_t reached = mpg123_seek(m_handle.get(), static_cast<off_t>(frame), SEEK_SET);
  if (reached < 0)
    return std::nullopt;
  return static_cast<std::int64_t>(reached);
}

std::string Mpg123Decoder::LastError() const { return HandleError(m_handle.get()); }

} // namespace platform
