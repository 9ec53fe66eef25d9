#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace platform {

/**
 * Whether a terminal acts on `c` instead of showing it: the C0 controls but tab, DEL, the C1
 * controls (U+009B is a CSI and U+009D an OSC to terminals that read them) and the bidirectional
 * embeddings, overrides and isolates (U+202A to U+202E, U+2066 to U+2069), which would turn the rest
 * of the output around. Standard error shows each as U+FFFD, as the console does. The same set as
 * shown::ActsOnTerminal of text/ShownCharacters.h, which the renderers take theirs from; the
 * reporter stands below the text helpers and cannot include it, so a test holds the two equal.
 */
constexpr bool ActsOnTerminal(char16_t c)
{
  return (c < 0x20 && c != u'\t') || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

/** `text` with every character ActsOnTerminal replaced by U+FFFD. */
QString TerminalSafe(QStringView text);

/**
 * `line`, read as UTF-8 (each byte that is none as U+FFFD), made TerminalSafe and given back as
 * UTF-8: one line that cannot move the cursor, break in two or talk to the terminal.
 */
std::string TerminalSafeLine(std::string_view line);

} // namespace platform
