#pragma once

// Gives the borderless window what a title bar would: staying on top, dragging by its title strip,
// snapping to the screen edges, and the activation colours of its title.

#include "system/win32/Win32.h"

class Form1;

/** Makes the form's window topmost without moving or resizing it. */
void StayOnTop(Form1& form);
/**
 * Moves the form with the cursor until StopDrag is called, and returns only then. The form keeps
 * the offset to the cursor it had when the drag began, to the pixel. Between two moves it sleeps
 * until the next event; the events that arrive meanwhile (the release among them) are handled
 * inside. `x` and `y`, the press position within the label, are not used.
 */
void DragForm(int x, int y, Form1& form);
/** Ends the drag that DragForm runs. */
void StopDrag();
/** Snaps the form flush to a screen edge it lies within 375 twips of, or beyond. */
void KeepOnScreen(Form1& form);
/**
 * Installs (on) or removes (off) WindowProc as the procedure of the window. Off puts back the
 * procedure that the installation replaced, and does nothing when none was kept or the window does
 * not run the hook.
 */
void Subclass(win32::HWND window, bool on);
/**
 * The hook: WM_ACTIVATE colours the title and the "e" white, WM_ACTIVATEAPP light grey; every
 * message then goes on to the previous procedure, whose result it returns.
 */
win32::LRESULT WindowProc(win32::HWND window, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam);

/**
 * Tells the window that the program became active (`active`) or that another program did, with the
 * messages in the desktop's order: the program's activation before the window's when switching to
 * it, the window's deactivation before the program's when switching away.
 */
void DeliverActivation(win32::HWND window, bool active);

/** Twips per pixel, whatever the screen's own resolution. */
constexpr int kTwipsPerPixel = 15;
