#pragma once

#include "Process.h"

#include <memory>
#include <string>
#include <vector>

class XDesktop;

/** How a tunzel starts: where its runtime folder is, and whether it has been run before. */
struct TunzelSetup {
  /** Shared with another tunzel, to try a second instance; empty: a folder of its own. */
  std::string runtimeDir;
  /** Started with no XDG_RUNTIME_DIR at all (the runtime folder is then its cache folder). */
  bool withoutRuntimeDir = false;
  /** Its temporary folder (TMPDIR); empty: the system's. */
  std::string tempDir;
  /** No MP3 directory saved yet, as on the very first start. */
  bool firstRun = false;
  /** Started again on the settings of an earlier start of the same name: its tunzel.ini is kept. */
  bool keepSettings = false;
  /** A song that really plays, put into the music folder as "queen.mp3"; empty: all are silent. */
  std::string playable;
  /** Arguments after the screen name: "--irc", "127.0.0.1:6667" for a room on an IRC server. */
  std::vector<std::string> arguments;
};

/**
 * The real tunzel program on a desktop, in a room of its own, with settings and a runtime folder of
 * its own (or a runtime folder shared with another tunzel, to try a second instance). What the room
 * shows arrives on the program's standard output, which this object keeps.
 */
class Tunzel {
public:
  Tunzel(const XDesktop& desktop, const std::string& name, const TunzelSetup& setup = {});
  ~Tunzel();
  Tunzel(const Tunzel&) = delete;
  Tunzel& operator=(const Tunzel&) = delete;

  /** The folder of its lock: the runtime folder, or its cache folder without one. */
  const std::string& RuntimeDir() const { return m_runtime; }
  Process& Program() { return *m_process; }
  /** The folder of its MP3 files. */
  std::string MusicDir() const;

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
