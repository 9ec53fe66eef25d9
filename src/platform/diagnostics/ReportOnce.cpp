#include "platform/diagnostics/ReportOnce.h"

#include "platform/diagnostics/TerminalSafe.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>

namespace platform {

namespace {

/** Lines whose repeats are remembered at most; past that, those quiet for long enough are forgotten. */
constexpr std::size_t kMostRemembered = 256;

struct Written {
  double at = 0.0;       // when the line was last written
  long long repeats = 0; // how often it came again since, unwritten
};

struct Reports {
  std::mutex mutex;
  std::set<std::string> once;
  std::map<std::string, Written> recent;
  double (*clock)() = nullptr;
};

Reports& TheReports()
{
  static Reports reports;
  return reports;
}

double SteadySeconds()
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

/** Writes `line`, made terminal-safe, unless it was written within kRepeatSeconds. Holds the mutex. */
void WriteLimited(Reports& reports, const std::string& line)
{
  const std::string safe = TerminalSafeLine(line);
  const double now = reports.clock ? reports.clock() : SteadySeconds();
  auto found = reports.recent.find(safe);
  if (found != reports.recent.end() && now - found->second.at < kRepeatSeconds) {
    ++found->second.repeats;
    return;
  }
  const long long repeats = found == reports.recent.end() ? 0 : found->second.repeats;
  if (found == reports.recent.end()) {
    if (reports.recent.size() >= kMostRemembered)
      std::erase_if(reports.recent, [now](const auto& entry) { return now - entry.second.at >= kRepeatSeconds; });
    if (reports.recent.size() >= kMostRemembered)
      reports.recent.clear(); // a flood of different lines: each is written once more at worst
    found = reports.recent.emplace(safe, Written{}).first;
  }
  found->second = Written{now, 0};
  if (repeats > 0)
    std::fprintf(stderr, "%s (%lld more times since it was last written)\n", safe.c_str(), repeats);
  else
    std::fprintf(stderr, "%s\n", safe.c_str());
  std::fflush(stderr);
}

} // namespace

void ReportOnce(const std::string& line)
{
  Reports& reports = TheReports();
  const std::lock_guard<std::mutex> lock(reports.mutex);
  if (!reports.once.insert(line).second)
    return;
  WriteLimited(reports, line);
}

void Report(const std::string& line)
{
  Reports& reports = TheReports();
  const std::lock_guard<std::mutex> lock(reports.mutex);
  WriteLimited(reports, line);
}

void ForgetReports()
{
  Reports& reports = TheReports();
  const std::lock_guard<std::mutex> lock(reports.mutex);
  reports.once.clear();
  reports.recent.clear();
}

void SetReportClock(double (*now)())
{
  Reports& reports = TheReports();
  const std::lock_guard<std::mutex> lock(reports.mutex);
  reports.clock = now;
}

} // namespace platform
