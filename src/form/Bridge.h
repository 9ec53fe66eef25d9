#pragma once

// The system's only way of talking to the chat client: through the client's windows, searched
// afresh on every call, so nothing about the client is remembered between calls.

#include "system/win32/Win32.h"

#include <QString>

/** The signed-on screen name, from the welcome window's caption "Welcome, NAME!"; empty when none. */
QString UserSN();

/** The chat-room window: the first document window with the room's four kinds of controls; 0 when none. */
win32::HWND FindRoom();

/**
 * Posts one line into the current chat room, as if the owner had typed it into the room's input
 * box and pressed Enter. Nothing is sent while nobody is signed on. Whatever the owner had typed
 * into the box and not yet sent is put back afterwards.
 */
void ChatSend(const QString& line);

/** The window's caption, read with GetWindowTextA. */
QString GetCaption(win32::HWND window);

/** The window's text, asked of the window itself (WM_GETTEXT). */
QString GetText(win32::HWND window);

/** Replaces the window's text (WM_SETTEXT); nothing else is sent. */
void SetText(win32::HWND window, const QString& text);

/** The client's main frame, "AOL Frame25", found by class alone. */
win32::HWND FindClientFrame();

/**
 * The first text control of the topmost document window of the client's frame captioned "AOL": the
 * transcript when that window is the chat room. 0 when any window on the way is missing.
 */
win32::HWND TopDocumentText();
