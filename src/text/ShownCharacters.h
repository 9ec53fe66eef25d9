#pragma once

// The one table of the characters that no renderer of a room line shows as they stand: each
// renderer (the console, the client window's transcript, the IRC writer, the replies' names) shows
// the kinds it must as U+FFFD, and every other character as it is.

namespace shown {

/** The C0 controls but tab: they move the cursor, end the line or talk to a terminal. */
constexpr bool IsC0Control(char16_t c) { return c < 0x20 && c != u'\t'; }

/** DEL and the C1 controls (U+009B is a CSI and U+009D an OSC to terminals that read them). */
constexpr bool IsDeleteOrC1(char16_t c) { return c >= 0x7F && c <= 0x9F; }

/**
 * The bidirectional embeddings, overrides and isolates (U+202A to U+202E, U+2066 to U+2069): they
 * turn the text after them around, so that a line could read as something else.
 */
constexpr bool IsBidiControl(char16_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

/** The line and paragraph separators: a view starts a line of its own at them. */
constexpr bool IsLineSeparator(char16_t c) { return c == 0x2028 || c == 0x2029; }

/**
 * The characters that are no white space to Unicode but show as blank, or as nothing: a renderer
 * that shows a run of blanks as one space counts them as blanks, so that no run of them can push a
 * line's text to where another row's would stand.
 */
constexpr bool IsBlankFiller(char32_t c)
{
  switch (c) {
  case 0x115F: // Hangul choseong filler
  case 0x1160: // Hangul jungseong filler
  case 0x180E: // Mongolian vowel separator
  case 0x200B: // zero width space
  case 0x2800: // Braille pattern blank
  case 0x3164: // Hangul filler
  case 0xFFA0: // halfwidth Hangul filler
    return true;
  default:
    return false;
  }
}

/** What a terminal acts on instead of showing it: the controls and the bidirectional controls. */
constexpr bool ActsOnTerminal(char16_t c) { return IsC0Control(c) || IsDeleteOrC1(c) || IsBidiControl(c); }

/** What the client window's transcript shows as U+FFFD: what a terminal acts on, and the separators. */
constexpr bool ReplacedInTranscript(char16_t c) { return ActsOnTerminal(c) || IsLineSeparator(c); }

} // namespace shown
