/*
 * Starts the program as a child process on a test desktop, with a folder tree of its own below the
 * desktop's scratch folder. The constructor lays out folders, songs and settings, points the
 * environment at them and starts the child last, so that it finds them ready. Afterwards the
 * room's lines are read back from the log file that takes its output.
 */
#include "Tunzel.h"

#include "XDesktop.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// A file that cannot be opened gives an empty string, so polling may begin before the log exists.
std::string Slurp(const std::string& file)
{
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void Write(const std::string& file, const std::string& text)
{
  std::ofstream out(file, std::ios::binary);
  out << text;
}

} // namespace

// m_runtime is built from m_dir, so m_dir must stay declared first. withoutRuntimeDir wins over
// runtimeDir.
Tunzel::Tunzel(const XDesktop& desktop, const std::string& name, const TunzelSetup& setup)
    : m_dir(desktop.Scratch() + "/" + name), m_runtime(setup.withoutRuntimeDir    ? m_dir + "/cache/tunzel"
                                                       : setup.runtimeDir.empty() ? m_dir + "/runtime"
                                                                                  : setup.runtimeDir)
{
  namespace fs = std::filesystem;
  fs::create_directories(m_dir + "/config/tunzel");
  fs::create_directories(m_dir + "/music");
  if (!setup.withoutRuntimeDir) {
    fs::create_directories(m_runtime);
    fs::permissions(m_runtime, fs::perms::owner_all, fs::perm_options::replace);
  }
  for (const char* song : {"abba.mp3", "cher.mp3", "queen.mp3"})
    Write(m_dir + "/music/" + song, "");
  // The loop has just made an empty queen.mp3; without overwrite_existing the copy would throw.
  if (!setup.playable.empty())
    fs::copy_file(setup.playable, m_dir + "/music/queen.mp3", fs::copy_options::overwrite_existing);
  // Neither flag deletes a tunzel.ini that is already there; they just leave it unwritten.
  if (!setup.firstRun && !setup.keepSettings)
    Write(m_dir + "/config/tunzel/tunzel.ini", "[directory]\ncurrent=" + m_dir + "/music\n");
  // The desktop's own libraries keep a few allocations for the life of the process.
  Write(m_dir + "/lsan.supp", "leak:libdbus-1.so\nleak:libfontconfig.so\n");

  EnvironmentChanges env = desktop.Environment();
  env["XDG_CONFIG_HOME"] = m_dir + "/config";
  if (setup.withoutRuntimeDir)
    env["XDG_RUNTIME_DIR"] = std::nullopt;
  else
    env["XDG_RUNTIME_DIR"] = m_runtime;
  env["XDG_CACHE_HOME"] = m_dir + "/cache";
  if (!setup.tempDir.empty())
    env["TMPDIR"] = setup.tempDir;
  env["QT_QPA_PLATFORM"] = "xcb";
  env["SDL_AUDIODRIVER"] = "dummy";
  // print_suppressions=0 keeps the list of matched leaks out of stderr.log, which Errors()
  // returns.
  env["LSAN_OPTIONS"] = "suppressions=" + m_dir + "/lsan.supp:print_suppressions=0";
  std::vector<std::string> argv{TUNZEL_BINARY, "--screen-name", "Owner"};
  argv.insert(argv.end(), setup.arguments.begin(), setup.arguments.end());
  m_process = std::make_unique<Process>(argv, env, m_dir + "/room.log", m_dir + "/stderr.log");
}

Tunzel::~Tunzel() = default;

std::string Tunzel::MusicDir() const { return m_dir + "/music"; }

std::string Tunzel::Output() const { return Slurp(m_dir + "/room.log"); }

std::string Tunzel::Errors() const { return Slurp(m_dir + "/stderr.log"); }

// Searches the whole log on each try, so a text printed before the call counts as well.
bool Tunzel::WaitForOutput(const std::string& text) const
{
  return WaitUntil(60, [&] { return Output().find(text) != std::string::npos; });
}
