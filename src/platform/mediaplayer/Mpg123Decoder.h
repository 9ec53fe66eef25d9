#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct mpg123_handle_struct;

namespace platform {

/**
 * One MP3 file opened for decoding with libmpg123. It yields interleaved stereo 32-bit float frames
 * at the file's own sample rate, gapless (the encoder's delay and padding are cut off), so that
 * Length() frames come out from start to end; mono files come out on both channels. The length is
 * measured by a full scan at Open, which also builds the index that makes seeking exact.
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
   * Opens the file at `path` exactly as named and measures it. Returns nullptr, after one line on
   * standard error naming the failing call, when the file cannot be opened or holds no decodable
   * MPEG audio (empty, too short for one frame, not MPEG at all).
   */
  static std::unique_ptr<Mpg123Decoder> Open(const QString& path);

  ~Mpg123Decoder();
  Mpg123Decoder(const Mpg123Decoder&) = delete;
  Mpg123Decoder& operator=(const Mpg123Decoder&) = delete;

  /** Frames per second. */
  long Rate() const { return m_rate; }
  /** Frames from the start to the end of the file. */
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

  Mpg123Decoder(std::unique_ptr<FileDescriptor> file,
                std::unique_ptr<mpg123_handle_struct, HandleDeleter> handle, long rate,
                std::int64_t length);

  // Declared before the handle, so the handle is closed before its file.
  std::unique_ptr<FileDescriptor> m_file;
  std::unique_ptr<mpg123_handle_struct, HandleDeleter> m_handle;
  long m_rate;
  std::int64_t m_length;
};

} // namespace platform
