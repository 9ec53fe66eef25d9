#pragma once

// The ANSI window calls that the system makes, with their usual names and arguments, served by the
// in-process window tree (WindowTree.h) that stands in for the desktop's window manager.

#include <cstdint>

namespace win32 {

using HWND = std::uint32_t;
using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using LONG_PTR = std::intptr_t;
using BOOL = int;
using DWORD = std::uint32_t;
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct POINT {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;

constexpr int GWL_WNDPROC = -4;
constexpr int GWL_USERDATA = -21;

constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_SPACE = 0x20;

constexpr HWND HWND_TOPMOST = static_cast<HWND>(-1);
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;

/** The first top-level window of the class (compared without regard to case) and, if given, caption. */
HWND FindWindowA(const char* className, const char* windowName);
/**
 * The first child of `parent` after `childAfter` (0: from the first child) with the class and, if
 * given, the exact caption. A `parent` of 0 searches the top-level windows.
 */
HWND FindWindowExA(HWND parent, HWND childAfter, const char* className, const char* windowName);
/** Delivers the message synchronously to the window's procedure; 0 for a window that does not exist. */
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
/** Copies at most maxCount - 1 bytes of the caption and a NUL; returns the bytes copied. */
int GetWindowTextA(HWND window, char* buffer, int maxCount);
int GetWindowTextLengthA(HWND window);
/** GWL_WNDPROC: installs a procedure and returns the one it replaces; GWL_USERDATA: a value of the owner's. */
LONG_PTR SetWindowLongA(HWND window, int index, LONG_PTR value);
LONG_PTR GetWindowLongA(HWND window, int index);
LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
/** The default handling: WM_SETTEXT, WM_GETTEXT and WM_GETTEXTLENGTH on the window's own text. */
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
/** Moves, sizes or re-stacks a window; HWND_TOPMOST keeps it above the others. */
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL GetCursorPos(POINT* point);
/** The program that owns the window, through `processId`; 0 for a window that does not exist. */
DWORD GetWindowThreadProcessId(HWND window, DWORD* processId);

} // namespace win32
