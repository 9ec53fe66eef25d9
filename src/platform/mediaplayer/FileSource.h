#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <vector>

namespace platform {

/**
 * What a decoder reads a file through: buffered reads with pread at an offset of its own, so that
 * two readers can read one descriptor at once, and so that a decoder's search for the first frame,
 * which may ask for one byte at a time, costs no system call per byte. A set `cancel` flag makes
 * every later read fail, which ends a long scan within one read.
 */
class FileSource {
public:
  explicit FileSource(int fd, const std::atomic<bool>* cancel = nullptr);
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  /** Reads up to `bytes` bytes at the offset and moves it on; 0 at the end, -1 (errno set) on failure. */
  ssize_t Read(void* buffer, std::size_t bytes) noexcept;
  /** Moves the offset as lseek would (SEEK_SET, SEEK_CUR, SEEK_END); the new offset, or -1 (errno set). */
  off_t Seek(off_t offset, int whence) noexcept;

private:
  bool Fill() noexcept;

  int m_fd;
  const std::atomic<bool>* m_cancel;
  off_t m_offset = 0;      ///< where the decoder reads next
  off_t m_bufferStart = 0; ///< the file offset of m_buffer[0]
  std::size_t m_buffered = 0;
  std::vector<unsigned char> m_buffer;
};

} // namespace platform
