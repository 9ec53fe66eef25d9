/*
 * Moves, raises and hooks the form's window. The drag is a nested loop that runs inside DragForm
 * until StopDrag clears a shared flag or the event loop quits. The hook finds its form through the
 * window's user data and forwards messages to the procedure that Subclass saved.
 */
#include "window/Placement.h"

#include "platform/events/EventLoop.h"
#include "window/Form1.h"

namespace {

constexpr int kSnapDistance = 375;
constexpr Rgb kActive{255, 255, 255};
constexpr Rgb kInactive{192, 192, 192};
// Between two passes the drag sleeps until the next event, but never longer than this, so that a
// cursor that moves without sending events is still followed.
constexpr double kDragPoll = 0.015;

int g_dragging = 0;
win32::POINT g_cursor;
win32::LONG_PTR g_previousProc = 0;

Form1* FormOf(win32::HWND window)
{
  // Null until a form pointer is stored in the window's user data; WindowProc then skips the
  // colouring.
  return reinterpret_cast<Form1*>(win32::GetWindowLongA(window, win32::GWL_USERDATA));
}

} // namespace

void StayOnTop(Form1& form)
{
  win32::SetWindowPos(form.hWnd, win32::HWND_TOPMOST, 0, 0, 0, 0, win32::SWP_NOMOVE | win32::SWP_NOSIZE);
}

void DragForm(int, int, Form1& form)
{
  const double left = form.left / static_cast<double>(kTwipsPerPixel);
  const double top = form.top / static_cast<double>(kTwipsPerPixel);
  win32::GetCursorPos(&g_cursor);
  g_dragging = 1;
  // The offset from the form's corner to the cursor, in pixels, is taken once; each pass subtracts
  // it, so the form does not jump to the cursor.
  const double dx = g_cursor.x - left;
  const double dy = g_cursor.y - top;
  // The flag is read again after each wait, so a StopDrag called during the wait ends the loop.
  while (g_dragging != 0 && !form.loop.Quitting()) {
    win32::GetCursorPos(&g_cursor);
    form.left = static_cast<int>(kTwipsPerPixel * (g_cursor.x - dx));
    form.top = static_cast<int>(kTwipsPerPixel * (g_cursor.y - dy));
    form.Changed();
    form.loop.WaitForEvent(form.loop.Now() + kDragPoll);
  }
}

void StopDrag() { g_dragging = 0; }

void KeepOnScreen(Form1& form)
{
  if (form.left < kSnapDistance)
    form.left = 0;
  if (form.top < kSnapDistance)
    form.top = 0;
  // With a screen 12000 wide and a form 3000 wide at 8700, the right edge 11700 exceeds 11625, so
  // left becomes 9000. This runs after the left-edge check, so a form wider than the screen ends
  // flush right.
  if (form.left + form.width > form.screenWidth - kSnapDistance)
    form.left = form.screenWidth - form.width;
  if (form.top + form.height > form.screenHeight - kSnapDistance)
    form.top = form.screenHeight - form.height;
  form.Changed();
}

void Subclass(win32::HWND window, bool on)
{
  if (on) {
    // The returned old procedure must be kept: WindowProc forwards to it and switching off
    // restores it. There is one slot, so one window is hooked at a time.
    g_previousProc = win32::SetWindowLongA(window, win32::GWL_WNDPROC, reinterpret_cast<win32::LONG_PTR>(&WindowProc));
  } else if (g_previousProc != 0) {
    win32::SetWindowLongA(window, win32::GWL_WNDPROC, g_previousProc);
  }
}

win32::LRESULT WindowProc(win32::HWND window, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam)
{
  if (message == win32::WM_ACTIVATE || message == win32::WM_ACTIVATEAPP) {
    if (Form1* form = FormOf(window)) {
      const Rgb colour = message == win32::WM_ACTIVATE ? kActive : kInactive;
      form->Label1.foreColor = colour;
      form->Label7.foreColor = colour;
      form->Changed();
    }
  }
  return win32::CallWindowProcA(reinterpret_cast<win32::WNDPROC>(g_previousProc), window, message, wParam, lParam);
}
