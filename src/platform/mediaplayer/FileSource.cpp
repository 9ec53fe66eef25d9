/*
 * Serves a decoder's reads from one 64 KiB buffer, refilled only when the offset leaves the
 * buffered range. Seeking just moves that offset, so a jump within the range costs no new read.
 * The descriptor's own position is neither used nor moved.
 */
#include "platform/mediaplayer/FileSource.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

constexpr std::size_t kBufferBytes = std::size_t{64} * 1024;

} // namespace

FileSource::FileSource(int fd, const std::atomic<bool>* cancel) : m_fd(fd), m_cancel(cancel), m_buffer(kBufferBytes) {}

bool FileSource::Fill() noexcept
{
  ssize_t got = 0;
  do
    got = ::pread(m_fd, m_buffer.data(), m_buffer.size(), m_offset);
  while (got < 0 && errno == EINTR);
  if (got < 0)
    return false;
  m_bufferStart = m_offset;
  m_buffered = static_cast<std::size_t>(got);
  return true;
}

ssize_t FileSource::Read(void* buffer, std::size_t bytes) noexcept
{
  if (m_cancel != nullptr && m_cancel->load(std::memory_order_relaxed)) {
    errno = ECANCELED;
    return -1;
  }
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < bytes) {
    // With 65536 bytes buffered from 0, offset 65535 is inside and 65536 refills; an empty buffer
    // contains no offset, so the first read fills it.
    const bool inside = m_offset >= m_bufferStart && m_offset < m_bufferStart + static_cast<off_t>(m_buffered);
    if (!inside) {
      // Bytes already copied go before the error: the caller gets a short count, and a lasting
      // failure gives -1 on the next call.
      if (!Fill())
        return done > 0 ? static_cast<ssize_t>(done) : -1;
      if (m_buffered == 0)
        break; // the end of the file
    }
    const auto at = static_cast<std::size_t>(m_offset - m_bufferStart);
    const std::size_t take = std::min(bytes - done, m_buffered - at);
    std::memcpy(out + done, m_buffer.data() + at, take);
    done += take;
    m_offset += static_cast<off_t>(take);
  }
  return static_cast<ssize_t>(done);
}

off_t FileSource::Seek(off_t offset, int whence) noexcept
{
  off_t base = 0;
  if (whence == SEEK_CUR) {
    base = m_offset;
  } else if (whence == SEEK_END) {
    struct stat status {};
    if (::fstat(m_fd, &status) != 0)
      return -1;
    base = status.st_size;
  } else if (whence != SEEK_SET) {
    errno = EINVAL;
    return -1;
  }
  if (base + offset < 0) {
    errno = EINVAL;
    return -1;
  }
  // An offset past the end is accepted; a read there returns 0.
  m_offset = base + offset;
  return m_offset;
}

} // namespace platform
