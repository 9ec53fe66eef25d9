#pragma once

#include "platform/mediaplayer/Decoder.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct mpg123_handle_struct;

namespace platform {

class FileSource;

/**
 * The decoder of MP3 files, on libmpg123. Its Length() right after Open is libmpg123's estimate
 * (exact for files with an encoder's info frame, a guess from the file's size otherwise); seeking is
 * exact either way, as without an index libmpg123 reads the frames up to the target.
 */
class Mpg123Decoder final : public Decoder {
public:
  /**
   * Opens the file at `path` exactly as named, without blocking (a named pipe or a device is turned
   * away: only a regular file, as the opened descriptor shows, is read), and decodes its first frames
   * to make sure it holds sound. Returns nullptr, after one line on standard error naming the failing
   * call, when the file cannot be opened or holds no decodable MPEG audio (empty, too short for one
   * frame, not MPEG at all).
   */
  static std::unique_ptr<Decoder> Open(const QString& path);

  ~Mpg123Decoder() override;

  const QString& Path() const override { return m_path; }
  long Rate() const override { return m_rate; }
  std::int64_t Length() const override { return m_length; }
  ReadResult Read(float* out, std::size_t frames) noexcept override;
  std::optional<std::int64_t> Seek(std::int64_t frame) noexcept override;
  std::string LastError() const override;
  /** A full scan on a handle of its own, which reads the file with pread and so moves nothing of Read's. */
  std::optional<std::int64_t> MeasureLength(const std::atomic<bool>& cancel) const override;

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
                QString path, std::vector<float> probe);

  // Declared before the handle, so the handle is closed before what it reads.
  std::unique_ptr<FileDescriptor> m_file;
  std::unique_ptr<FileSource> m_source;
  std::unique_ptr<mpg123_handle_struct, HandleDeleter> m_handle;
  long m_rate;
  std::int64_t m_length;
  QString m_path;
  /** The frames decoded at the opening (interleaved samples), which Read gives first, and how many it gave. */
  std::vector<float> m_probe;
  std::size_t m_probeTaken = 0;
};

} // namespace platform
