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

/** Writes one line to standard error; the caller holds the reports' mutex, so lines never mix. */
void WriteLine(const std::string& line)
{
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

} // namespace

std::string ReportLine(std::string_view part, std::string_view what, std::string_view why, std::string_view then)
{
  std::string line = "tunzel: ";
  line.append(part).append(": ").append(what);
  if (!why.empty())
    line.append(" (").append(why).append(")");
  if (!then.empty())
    line.append("; ").append(then);
  return line;
}

void ReportOnce(const std::string& line)
{
  Reports& reports = TheReports();
  const std::lock_guard<std::mutex> lock(reports.mutex);
  if (!reports.written.insert(line).second)
    return;
  WriteLine(line);
}

void ReportOnce(std::string_view part, std::string_view what, std::string_view why, std::string_view then)
{
  ReportOnce(ReportLine(part, what, why, then));
}

void Tell(std::string_view part, std::string_view text)
{
  Reports& reports = TheReports();
  const std::lock_guard<std::mutex> lock(reports.mutex);
  WriteLine(ReportLine(part, text));
}

void ForgetReports()
{
  Reports& reports = TheReports();
  const std::lock_guard<std::mutex> lock(reports.mutex);
  reports.written.clear();
}

} // namespace platform
