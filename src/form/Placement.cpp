/*
 * Moves, snaps and recolours a borderless window. DragForm runs a nested event loop that follows
 * the cursor until a handler dispatched inside it calls StopDrag, with g_dragging as the signal
 * between them. Subclass puts WindowProc in front of the window's own procedure and keeps that one
 * in g_previousProc, a single slot shared by all windows. DeliverActivation sends the messages
 * that WindowProc turns into title colours.
 */
#include "form/Placement.h"

#include "form/Form1.h"
#include "interfaces/EventLoop.h"

#include <cmath>
#include <utility>

namespace {

constexpr int kSnapDistance = 375;
constexpr Rgb kActive{255, 255, 255};
constexpr Rgb kInactive{192, 192, 192};
constexpr win32::WPARAM kWindowActive = 1;   // WA_ACTIVE
constexpr win32::WPARAM kWindowInactive = 0; // WA_INACTIVE
// A drag sleeps until the next event, but never longer than this, so that a cursor whose moves
// bring no event (no pointer grab on some desktops) is still followed.
constexpr double kDragPoll = 0.015;

int g_dragging = 0;
win32::POINT g_cursor;
win32::LONG_PTR g_previousProc = 0;

// The form's address is read from the window's user data; a value of 0 gives null, which the
// caller checks.
Form1* FormOf(win32::HWND window)
{
  return reinterpret_cast<Form1*>(win32::GetWindowLongA(window, win32::GWL_USERDATA));
}

int Twips(double pixels) { return static_cast<int>(std::lround(kTwipsPerPixel * pixels)); }

} // namespace

void StayOnTop(Form1& form)
{
  win32::SetWindowPos(form.hWnd, win32::HWND_TOPMOST, 0, 0, 0, 0, win32::SWP_NOMOVE | win32::SWP_NOSIZE);
}

void DragForm(int, int, Form1& form)
{
  // Fractions of a pixel are kept so that a resting cursor moves nothing. With left at 1507 twips
  // (100.47 pixels) and the cursor at 130, dx is 29.53, and 130 - dx rounds back to 1507.
  const double left = form.left / static_cast<double>(kTwipsPerPixel);
  const double top = form.top / static_cast<double>(kTwipsPerPixel);
  win32::GetCursorPos(&g_cursor);
  g_dragging = 1;
  const double dx = g_cursor.x - left;
  const double dy = g_cursor.y - top;
  // Quitting must end the loop too: waits return at once from then on, and the release may never
  // be dispatched.
  while (g_dragging != 0 && !form.loop.Quitting()) {
    win32::GetCursorPos(&g_cursor);
    const int newLeft = Twips(g_cursor.x - dx);
    const int newTop = Twips(g_cursor.y - dy);
    if (newLeft != form.left || newTop != form.top) {
      form.left = newLeft;
      form.top = newTop;
      form.Changed();
    }
    form.loop.WaitForEvent(form.loop.Now() + kDragPoll);
  }
}

void StopDrag() { g_dragging = 0; }

void KeepOnScreen(Form1& form)
{
  // The comparison is strict: 374 snaps to 0, while 375 stays.
  if (form.left < kSnapDistance)
    form.left = 0;
  if (form.top < kSnapDistance)
    form.top = 0;
  // On a screen 15360 wide, a form 3000 wide at 12000 ends at 15000, beyond 14985, and moves to
  // 12360. This test follows the left one, so it wins when both apply.
  if (form.left + form.width > form.screenWidth - kSnapDistance)
    form.left = form.screenWidth - form.width;
  if (form.top + form.height > form.screenHeight - kSnapDistance)
    form.top = form.screenHeight - form.height;
  form.Changed();
}

void Subclass(win32::HWND window, bool on)
{
  const auto hook = reinterpret_cast<win32::LONG_PTR>(&WindowProc);
  if (on) {
    // Installing twice must not keep the hook as its own predecessor, which would loop for ever.
    const win32::LONG_PTR previous = win32::SetWindowLongA(window, win32::GWL_WNDPROC, hook);
    if (previous != hook)
      g_previousProc = previous;
  } else if (g_previousProc != 0 && win32::GetWindowLongA(window, win32::GWL_WNDPROC) == hook) {
    // Only the window that runs the hook gets the kept procedure back.
    win32::SetWindowLongA(window, win32::GWL_WNDPROC, std::exchange(g_previousProc, 0));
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
  // With no procedure kept, messages go to the system default.
  const auto previous = g_previousProc != 0 ? reinterpret_cast<win32::WNDPROC>(g_previousProc) : &win32::DefWindowProcA;
  return win32::CallWindowProcA(previous, window, message, wParam, lParam);
}

void DeliverActivation(win32::HWND window, bool active)
{
  // WindowProc colours by message alone, whatever wParam says, so the last message decides:
  // WM_ACTIVATE leaves white here, WM_ACTIVATEAPP leaves grey below.
  if (active) {
    win32::SendMessageA(window, win32::WM_ACTIVATEAPP, 1, 0);
    win32::SendMessageA(window, win32::WM_ACTIVATE, kWindowActive, 0);
  } else {
    win32::SendMessageA(window, win32::WM_ACTIVATE, kWindowInactive, 0);
    win32::SendMessageA(window, win32::WM_ACTIVATEAPP, 0, 0);
  }
}
