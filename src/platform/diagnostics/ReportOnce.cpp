#include "platform/diagnostics/ReportOnce.h"

#include <cstdio>
#include <mutex>
#include <set>

namespace platform {

void ReportOnce(const std::string& line)
{
  static std::mutex mutex;
  static std::set<std::string> written;
  const std::lock_guard<std::mutex> lock(mutex);
  if (!written.insert(line).second)
    return;
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

} // namespace platform
