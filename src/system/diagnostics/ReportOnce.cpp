#include "system/diagnostics/ReportOnce.h"

#include <cstdio>
#include <mutex>
#include <set>

namespace platform {

namespace {

struct Reports {
  std::mutex mutex;
  std::set<std::string> written;
};

Reports& TheReports()
{
  static Reports reports;
  return reports;
}

} // namespace

void ReportOnce(const std::string& line)
{
  Reports& reports = TheReports();
  const std::lock_guard<std::mutex> lock(reports.mutex);
  if (!reports.written.insert(line).second)
    return;
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

void ForgetReports()
{
  Reports& reports = TheReports();
  const std::lock_guard<std::mutex> lock(reports.mutex);
  reports.written.clear();
}

} // namespace platform
