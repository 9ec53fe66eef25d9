#pragma once

#include "Process.h"

#include <memory>
#include <string>

class XDesktop;

/**
 * The real tunzel program on a desktop, in a room of its own, with settings and a runtime folder of
 * its own (or a runtime folder shared with another tunzel, to try a second instance). What the room
 * shows arrives on the program's standard output, which this object keeps.
 */
class Tunzel {
public:
  Tunzel(const XDesktop& desktop, const std::string& name, const std::string& runtimeDir = {});
  ~Tunzel();
  Tunzel(const Tunzel&) = delete;
  Tunzel& operator=(const Tunzel&) = delete;

  const std::string& RuntimeDir() const { return m_runtime; }
  Process& Program() { return *m_process; }

  /** The room's lines so far, as the program printed them. */
  std::string Output() const;
  /** Waits up to a minute for a room line that contains `text`. */
  bool WaitForOutput(const std::string& text) const;
  /** What the program said on standard error. */
  std::string Errors() const;

private:
  std::string m_dir;
  std::string m_runtime;
  std::unique_ptr<Process> m_process;
};
