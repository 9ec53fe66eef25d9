#include "system/diagnostics/ReportOnce.h"

#include "system/diagnostics/TerminalSafe.h"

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
  std::set<std::string> written;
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

/**
 * Writes one line to standard error; the caller holds the reports' mutex, so lines never mix. The
 * line is shown as the console shows a room's text (TerminalSafeLine: one line, nothing a terminal
 * acts on), and the same line is not written again within kRepeatSeconds: its repeats are counted
 * and said with it the next time it is written.
 */
void WriteLine(Reports& reports, const std::string& line)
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
  if (repeats == 1)
    std::fprintf(stderr, "%s (once more since it was last written)\n", safe.c_str());
  else if (repeats > 1)
    std::fprintf(stderr, "%s (%lld times more since it was last written)\n", safe.c_str(), repeats);
  else
    std::fprintf(stderr, "%s\n", safe.c_str());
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

void ReportOnce(std::string_view part, std::string_view what, std::string_view why, std::string_view then)
{
  const std::string line = ReportLine(part, what, why, then);
  Reports& reports = TheReports();
  const std::lock_guard<std::mutex> lock(reports.mutex);
  if (!reports.written.insert(line).second)
    return;
  WriteLine(reports, line);
}

void Tell(std::string_view part, std::string_view text)
{
  Reports& reports = TheReports();
  const std::lock_guard<std::mutex> lock(reports.mutex);
  WriteLine(reports, ReportLine(part, text));
}

void ForgetReports()
{
  Reports& reports = TheReports();
  const std::lock_guard<std::mutex> lock(reports.mutex);
  reports.written.clear();
  reports.recent.clear();
}

void SetReportClock(double (*now)())
{
  Reports& reports = TheReports();
  const std::lock_guard<std::mutex> lock(reports.mutex);
  reports.clock = now;
}

} // namespace platform
