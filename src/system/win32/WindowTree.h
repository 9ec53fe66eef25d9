#pragma once

#include "interfaces/Subscription.h"
#include "system/win32/Win32.h"

#include <QByteArray>

#include <functional>
#include <unordered_map>
#include <vector>

namespace win32 {

/**
 * The desktop's windows: handles, classes, captions, parents, children in stacking order (first =
 * topmost), the program that owns each window and its procedure. The Win32.h calls act on the tree
 * that is current; a program builds its windows with Create and tears them down with Destroy.
 */
class WindowTree {
public:
  /** Called by SetWindowPos for a window whose owner placed it on the real screen. */
  using PositionHook = std::function<void(HWND insertAfter, int x, int y, int cx, int cy, UINT flags)>;

  WindowTree();
  ~WindowTree();
  WindowTree(const WindowTree&) = delete;
  WindowTree& operator=(const WindowTree&) = delete;

  /** The tree the Win32.h calls use: the most recently constructed one that still lives. */
  static WindowTree* Current();

  /**
   * Creates a window on top of its siblings. `parent` 0 makes it top-level; `process` names the
   * owning program; `procedure` nullptr means DefWindowProcA. Returns its handle (never 0).
   */
  HWND Create(const char* className, const QByteArray& text, HWND parent, int process, WNDPROC procedure = nullptr);
  /** Destroys the window and its descendants; their handles are never reused. */
  void Destroy(HWND window);
  bool Exists(HWND window) const;

  /** Puts the window first (topmost) among its siblings. */
  void BringToTop(HWND window);
  HWND Parent(HWND window) const;
  const std::vector<HWND>& Children(HWND parent) const;
  QByteArray Text(HWND window) const;
  /** Sets the stored text directly, as the owning program does for its own windows. */
  void SetText(HWND window, const QByteArray& text);
  int Process(HWND window) const;

  void SetPositionHook(HWND window, PositionHook hook);
  /** The cursor position that GetCursorPos reports, in screen pixels. */
  void SetCursorSource(std::function<POINT()> source);

  /** Calls `observer` after every change of a window's text, with the window, while subscribed. */
  platform::Subscription SubscribeText(std::function<void(HWND)> observer);

private:
  struct Window {
    QByteArray className;
    QByteArray text;
    HWND parent = 0;
    int process = 0;
    WNDPROC procedure = nullptr;
    LONG_PTR userData = 0;
    std::vector<HWND> children;
    PositionHook positionHook;
  };

  friend HWND FindWindowExA(HWND, HWND, const char*, const char*);
  friend LRESULT SendMessageA(HWND, UINT, WPARAM, LPARAM);
  friend LONG_PTR SetWindowLongA(HWND, int, LONG_PTR);
  friend LONG_PTR GetWindowLongA(HWND, int);
  friend BOOL SetWindowPos(HWND, HWND, int, int, int, int, UINT);
  friend BOOL GetCursorPos(POINT*);
  friend LRESULT DefWindowProcA(HWND, UINT, WPARAM, LPARAM);

  Window* Find(HWND window);
  const Window* Find(HWND window) const;
  void NotifyText(HWND window);

  std::unordered_map<HWND, Window> m_windows;
  std::vector<HWND> m_topLevel;
  HWND m_nextHandle = 0x10010;
  std::function<POINT()> m_cursor;
  platform::Observers<HWND> m_textObservers;
  WindowTree* m_previous = nullptr;
};

} // namespace win32
