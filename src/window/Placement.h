#pragma once

// Gives the borderless window what a title bar would: staying on top, dragging by its title strip,
// snapping to the screen edges, and the activation colours of its title.

#include "platform/win32/Win32.h"

class Form1;

/** Makes the form's window topmost without moving or resizing it. */
void StayOnTop(Form1& form);
/** Moves the form with the cursor, keeping their offset to the pixel, until StopDrag; returns then. */
void DragForm(int x, int y, Form1& form);
/** Ends the drag that DragForm runs. */
void StopDrag();
/** Snaps the form flush to a screen edge it lies within 375 twips of, or beyond. */
void KeepOnScreen(Form1& form);
/** Installs (on) or removes (off) WindowProc as the procedure of the form's window. */
void Subclass(win32::HWND window, bool on);
/** The hook: colours the title and the "e" by activation, then passes the message on. */
win32::LRESULT WindowProc(win32::HWND window, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam);

/** Twips per pixel, whatever the screen's own resolution. */
constexpr int kTwipsPerPixel = 15;
