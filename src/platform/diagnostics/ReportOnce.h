#pragma once

#include <string>

namespace platform {

/**
 * Writes `line` and a line break to standard error, unless the very same line was written before by
 * this process, so that a cause that keeps failing is told once. Safe to call from any thread.
 */
void ReportOnce(const std::string& line);

} // namespace platform
