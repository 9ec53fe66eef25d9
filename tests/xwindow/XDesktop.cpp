#include "XDesktop.h"

#include "ScreenReader.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>

#include <poll.h>
#include <unistd.h>

namespace {

constexpr double kStartTimeout = 60.0;

/** Reads the display number that Xvfb writes to `fd` once it accepts connections. */
std::string ReadDisplayNumber(int fd)
{
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kStartTimeout);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    // Waits in steps of 100 ms, so the deadline is looked at again even when nothing arrives.
    if (::poll(&p, 1, 100) <= 0)
      continue;
    char c;
    const ssize_t n = ::read(fd, &c, 1);
    // The newline ends the number: "99\n" gives "99". End of file also stops the loop, so a server
    // that dies early leaves the result empty.
    if (n <= 0 || c == '\n')
      break;
    number += c;
  }
  return number;
}

// Takes the first decimal number, so "12\n34\n" gives 12; text without a number gives 0, which
// callers take as no window.
unsigned long ParseId(const std::string& text)
{
  std::istringstream in(text);
  unsigned long id = 0;
  in >> id;
  return id;
}

std::vector<unsigned long> ParseIds(const std::string& text)
{
  std::istringstream in(text);
  std::vector<unsigned long> ids;
  for (unsigned long id = 0; in >> id;)
    ids.push_back(id);
  return ids;
}

} // namespace

std::vector<std::string> XDesktop::MissingTools()
{
  std::vector<std::string> missing;
  // xmessage is here for the tests, which use it as another program's window; `timeout` bounds
  // WaitForWindow.
  for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "xmessage", "timeout"})
    if (!OnPath(tool))
      missing.emplace_back(tool);
  return missing;
}

XDesktop::XDesktop(QSize screen)
{
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) {
    m_error = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  const std::string dir = Scratch();
  m_server = std::make_unique<Process>(
      std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0",
                               std::to_string(screen.width()) + "x" + std::to_string(screen.height()) + "x24",
                               "-nolisten", "tcp", "-noreset"},
      EnvironmentChanges{}, "", dir + "/xvfb.log", pipeFds[1]);
  ::close(pipeFds[1]);
  const std::string number = m_server->Started() ? ReadDisplayNumber(pipeFds[0]) : std::string();
  ::close(pipeFds[0]);
  if (number.empty()) {
    m_error = "Xvfb did not tell its display number (see its log in " + dir + ")";
    return;
  }
  m_display = ":" + number;

  // The first key that xdotool presses switches the server's keyboard to its XTEST device, and the
  // server tells every client that the keyboard's map changed. openbox answers by dropping all its
  // key bindings and grabbing them again one by one, a round trip each: a key pressed meanwhile
  // (the F4 of alt+F4, right after its Alt) misses its binding and goes to the focused window. So
  // the switch is made here, once, before the window manager runs.
  if (X({"xdotool", "key", "shift"}).exitCode != 0) {
    m_error = "xdotool could not press a key on " + m_display;
    return;
  }

  m_windowManager = std::make_unique<Process>(std::vector<std::string>{"openbox", "--sm-disable"}, Environment(),
                                              dir + "/openbox.out", dir + "/openbox.log");
  const bool managed = WaitUntil(kStartTimeout, [this] {
    return X({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).output.find("window id") != std::string::npos;
  });
  if (!managed)
    m_error = "openbox did not start managing the screen " + m_display;
}

XDesktop::~XDesktop()
{
  // The window manager is a client of the server, so it ends first.
  m_windowManager.reset();
  m_server.reset();
}

EnvironmentChanges XDesktop::Environment() const
{
  // Without the two removed variables a child cannot pick up the Wayland display or authority file
  // of the session that started the tests.
  return {{"DISPLAY", m_display}, {"WAYLAND_DISPLAY", std::nullopt}, {"XAUTHORITY", std::nullopt}};
}

CommandResult XDesktop::X(const std::vector<std::string>& argv) const { return RunCommand(argv, Environment()); }

unsigned long XDesktop::WaitForWindow(const std::string& pattern) const
{
  const std::vector<unsigned long> ids = WaitForWindows(pattern);
  return ids.empty() ? 0 : ids.front();
}

std::vector<unsigned long> XDesktop::WaitForWindows(const std::string& pattern) const
{
  // xdotool's search walks the whole tree of windows and ends with an X error (BadWindow, printing
  // nothing) when a window on its way is destroyed meanwhile: a menu closing as a dialog opens. So
  // a search that ended without an answer is started again, until one answers or the time is out.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kStartTimeout);
  std::vector<unsigned long> ids;
  WaitUntil(kStartTimeout, [&] {
    const auto left = std::chrono::ceil<std::chrono::seconds>(deadline - std::chrono::steady_clock::now());
    ids = ParseIds(X({"timeout", std::to_string(std::max<long long>(left.count(), 1)), "xdotool", "search", "--sync",
                      "--onlyvisible", "--name", pattern})
                       .output);
    return !ids.empty();
  });
  return ids;
}

QRect XDesktop::Geometry(unsigned long window) const
{
  // xwininfo's absolute place is where the window shows on the screen, also inside a frame.
  const QString out = QString::fromStdString(X({"xwininfo", "-id", std::to_string(window)}).output);
  int values[4];
  const char* names[4] = {"Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"};
  for (int i = 0; i < 4; ++i) {
    // Matches a whole line, so "Width" is not found inside another label. The minus sign allows
    // for windows that start left of or above the screen.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^\\s*%1:\\s*(-?[0-9]+)$").arg(QString::fromLatin1(names[i])),
                           QRegularExpression::MultilineOption)
            .match(out);
    if (!m.hasMatch())
      return {};
    values[i] = m.captured(1).toInt();
  }
  return {values[0], values[1], values[2], values[3]};
}

unsigned long XDesktop::ActiveWindow() const { return ParseId(X({"xdotool", "getactivewindow"}).output); }

bool XDesktop::Viewable(unsigned long window) const
{
  // A window that is gone has no such line and counts as not viewable.
  return X({"xwininfo", "-id", std::to_string(window)}).output.find("Map State: IsViewable") != std::string::npos;
}

std::vector<unsigned long> XDesktop::Stacking() const
{
  const QString out = QString::fromStdString(X({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"}).output);
  std::vector<unsigned long> ids;
  // xprop prints ids in hexadecimal while xdotool prints decimal; as numbers they compare, for
  // example 0xa00003 is 10485763.
  QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("0x[0-9a-fA-F]+")).globalMatch(out);
  while (it.hasNext())
    ids.push_back(it.next().captured(0).toULong(nullptr, 16));
  return ids;
}

QImage XDesktop::Screenshot() const
{
  std::string error;
  QImage image = ReadScreen(m_display, &error);
  if (image.isNull())
    std::fprintf(stderr, "screenshot of %s failed: %s\n", m_display.c_str(), error.c_str());
  return image;
}

void XDesktop::Pointer(const std::vector<std::string>& actions) const
{
  // All the actions go to one xdotool run, which carries them out in order, so a move and a click
  // can be chained.
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), actions.begin(), actions.end());
  X(argv);
}
