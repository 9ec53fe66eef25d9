#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

/**
 * While it lives, file modes bind the calling thread even when it runs as the superuser: the
 * thread's effective capabilities to read, search and write past a file's mode are dropped, and
 * given back at the end (they stay permitted). Capabilities are a thread's own, so the test's
 * other threads, if any, keep theirs. For a test that must make a folder unreadable or read-only
 * on a machine where tests run as root.
 */
class FileModesApply {
public:
  FileModesApply()
  {
    m_held = ::syscall(SYS_capget, &m_header, m_saved) == 0;
    if (!m_held)
      return;
    __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
    reduced[0].effective &= ~((1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH));
    m_held = ::syscall(SYS_capset, &m_header, reduced) == 0;
  }
  ~FileModesApply()
  {
    if (m_held)
      ::syscall(SYS_capset, &m_header, m_saved);
  }
  FileModesApply(const FileModesApply&) = delete;
  FileModesApply& operator=(const FileModesApply&) = delete;

  /** Whether modes now bind this thread (false only where the capabilities could not be read or set). */
  bool Applies() const { return m_held || ::geteuid() != 0; }

private:
  __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct m_saved[2]{};
  bool m_held = false;
};
