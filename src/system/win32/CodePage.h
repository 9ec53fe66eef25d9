#pragma once

#include <QByteArray>
#include <QString>

namespace win32 {

/**
 * The ANSI code page: the encoding of every text that crosses the window calls and reaches the chat
 * client. Western (1252) unless the settings choose UTF-8 (65001).
 */
constexpr int kWesternCodePage = 1252;
constexpr int kUtf8CodePage = 65001;

/** Chooses the ANSI code page; a code page other than the two above falls back to 1252. */
void SetAnsiCodePage(int codePage);
int AnsiCodePage();

/**
 * `text` in the ANSI code page. A character that the code page cannot hold, and an unpaired
 * surrogate, become "?"; a NUL character stays a 0 byte.
 */
QByteArray ToAnsi(const QString& text);

/**
 * `bytes` read in the ANSI code page. In 1252 the five bytes that the code page leaves undefined
 * (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the characters of the same number, as on Windows; in
 * UTF-8 each invalid sequence becomes U+FFFD.
 */
QString FromAnsi(const QByteArray& bytes);

} // namespace win32
