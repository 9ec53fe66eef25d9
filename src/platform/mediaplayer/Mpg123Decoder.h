#pragma once

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct mpg123_handle_struct;

namespace platform {

class FileSource;

/**
 * One MP3 file opened for decoding with libmpg123. It yields interleaved stereo 32-bit float frames
 * at the file's own sample rate, gapless (the encoder's delay and padding are cut off); mono files
 * come out on both channels. Open reads only the start of the file, so it is quick whatever the
 * file's size; Length() is then libmpg123's estimate (exact for files with an encoder's info frame),
 * and MeasureLength gives the exact count by a full scan, on any thread, while the file plays.
 * Seeking is exact either way: without an index libmpg123 reads the frames up to the target.
 *
 * Not thread-safe: the owner makes sure Read, Seek and LastError never run at the same time.
 */
class Mpg123Decoder {
public:
  static constexpr int kChannels = 2;

  struct ReadResult {
    std::size_t frames = 0; ///< frames written to the buffer
    bool end = false;       ///< nothing more will come: the end of the file, or an error
    int error = 0;          ///< the mpg123 error code when decoding failed, 0 otherwise
  };

  /**
   * Opens the file at `path` exactly as named, without blocking (a named pipe or a device is turned
   * away: only a regular file, as the opened descriptor shows, is read), and decodes its first frames
   * to make sure it holds sound. Returns nullptr, after one line on standard error naming the failing
   * call, when the file cannot be opened or holds no decodable MPEG audio (empty, too short for one
   * frame, not MPEG at all).
   */
  static std::unique_ptr<Mpg123Decoder> Open(const QString& path);

  /**
   * Scans the whole file behind `fd` (read with pread, so the descriptor's offset is left alone) and
   * gives its exact length in frames at `rate`, as Read yields them; nothing when the scan failed or
   * `cancel` was set meanwhile, which ends the scan within one read. Safe on another thread than the
   * one that reads the decoder of the same file.
   */
  static std::optional<std::int64_t> MeasureLength(int fd, long rate, const std::atomic<bool>& cancel);

  /** The opened file; it lives as long as the decoder. */
  int Descriptor() const { return m_file->get(); }
  const QString& Path() const { return m_path; }

  ~Mpg123Decoder();
  Mpg123Decoder(const Mpg123Decoder&) = delete;
  Mpg123Decoder& operator=(const Mpg123Decoder&) = delete;

  /** Frames per second. */
  long Rate() const { return m_rate; }
  /** Frames from the start to the end of the file, as estimated at Open; 0 when unknown. */
  std::int64_t Length() const { return m_length; }

  /**
   * Decodes up to `frames` frames into `out` (room for frames * kChannels floats). Allocates nothing
   * once the first frame is decoded; reads the file as it goes.
   */
  ReadResult Read(float* out, std::size_t frames) noexcept;

  /** Moves decoding to frame `frame` of [0, Length()]; returns the frame reached, nothing on failure. */
  std::optional<std::int64_t> Seek(std::int64_t frame) noexcept;

  /** Why the last call on this file failed. */
  std::string LastError() const;

  /** The text for an mpg123 error code. */
  static std::string ErrorText(int code);

private:
  struct HandleDeleter {
    void operator()(mpg123_handle_struct* handle) const noexcept;
  };

  /** Owns the file descriptor that mpg123 reads; mpg123 itself never closes it. */
  class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

  private:
    int m_fd;
  };

  Mpg123Decoder(std::unique_ptr<FileDescriptor> file, std::unique_ptr<FileSource> source,
                std::unique_ptr<mpg123_handle_struct, HandleDeleter> handle, long rate, std::int64_t length,
                QString path);

  // Declared before the handle, so the handle is closed before what it reads.
  std::unique_ptr<FileDescriptor> m_file;
  std::unique_ptr<FileSource> m_source;
  std::unique_ptr<mpg123_handle_struct, HandleDeleter> m_handle;
  long m_rate;
  std::int64_t m_length;
  QString m_path;
};

} // namespace platform
