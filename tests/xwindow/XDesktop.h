#pragma once

#include "Process.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

/**
 * A desktop of its own: an Xvfb screen (1024 x 768 pixels unless told) on a free display number,
 * with openbox managing its windows, for as long as the object lives.
 */
class XDesktop {
public:
  /** The programs a desktop needs that are not installed; empty when all are. */
  static std::vector<std::string> MissingTools();

  explicit XDesktop(QSize screen = QSize(1024, 768));
  ~XDesktop();
  XDesktop(const XDesktop&) = delete;
  XDesktop& operator=(const XDesktop&) = delete;

  /** Empty when the server and the window manager run; otherwise what went wrong. */
  const std::string& Error() const { return m_error; }
  const std::string& Display() const { return m_display; }
  /** The changes that put a child on this desktop. */
  EnvironmentChanges Environment() const;
  /** A folder that lives as long as the desktop. */
  std::string Scratch() const { return m_scratch.path().toStdString(); }

  /** Runs an X client on this desktop and returns what it printed. */
  CommandResult X(const std::vector<std::string>& argv) const;
  /** The id of the first visible window whose name matches `pattern`, waiting up to a minute; 0 when none came. */
  unsigned long WaitForWindow(const std::string& pattern) const;
  /** All visible windows whose names match `pattern`, waiting up to a minute for one; empty when none came. */
  std::vector<unsigned long> WaitForWindows(const std::string& pattern) const;
  /** The window's place and size on the screen (empty when it is gone). */
  QRect Geometry(unsigned long window) const;
  unsigned long ActiveWindow() const;
  /** Whether the window is mapped and viewable (not hidden, not iconified). */
  bool Viewable(unsigned long window) const;
  /** The managed windows from the bottom to the top. */
  std::vector<unsigned long> Stacking() const;
  /** The whole screen as it shows now (null when it could not be read). */
  QImage Screenshot() const;

  /** The pointer, with xdotool's words: "mousemove X Y", "mousedown 1", "mouseup 3"... */
  void Pointer(const std::vector<std::string>& actions) const;

private:
  QTemporaryDir m_scratch;
  std::string m_display;
  std::string m_error;
  std::unique_ptr<Process> m_server;
  std::unique_ptr<Process> m_windowManager;
};
