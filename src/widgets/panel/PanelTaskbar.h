#pragma once

class QWidget;

/**
 * Asks the window manager to leave `window` out of taskbars and pagers (on X11 the window states
 * _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER), so that a panel that belongs to another
 * window is no second entry of the program there. Called as the window is shown, every time: a
 * window manager forgets the states of a window that was hidden. Does nothing on other platforms.
 */
void KeepOutOfTaskbar(QWidget& window);
