#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <vector>

struct mpg123_handle_struct;

namespace platform {

/**
 * What libmpg123 reads a file through: buffered reads with pread at an offset of its own, so that
 * two handles can read one descriptor at once, and so that libmpg123's search for the first frame,
 * which asks for one byte at a time, costs no system call per byte. A set `cancel` flag makes every
 * later read fail, which ends a long scan within one read.
 */
class FileSource {
public:
  explicit FileSource(int fd, const std::atomic<bool>* cancel = nullptr);
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  /** Makes `handle` read through this source and opens it; false when libmpg123 refuses. */
  bool OpenIn(mpg123_handle_struct* handle);

private:
  static ssize_t Read(void* self, void* buffer, std::size_t bytes) noexcept;
  static off_t Seek(void* self, off_t offset, int whence) noexcept;
  ssize_t ReadAt(void* buffer, std::size_t bytes) noexcept;
  bool Fill() noexcept;

  int m_fd;
  const std::atomic<bool>* m_cancel;
  off_t m_offset = 0;      ///< where libmpg123 reads next
  off_t m_bufferStart = 0; ///< the file offset of m_buffer[0]
  std::size_t m_buffered = 0;
  std::vector<unsigned char> m_buffer;
};

} // namespace platform
