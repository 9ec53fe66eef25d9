#pragma once

#include <QString>
#include <QStringView>

#include <array>

namespace irc {

// IRC's formatting codes.
inline constexpr QChar kIrcBold = u'\x02';
inline constexpr QChar kIrcColour = u'\x03';
inline constexpr QChar kIrcHexColour = u'\x04';
inline constexpr QChar kIrcReset = u'\x0F';
inline constexpr QChar kIrcReverse = u'\x16';
inline constexpr QChar kIrcItalic = u'\x1D';
inline constexpr QChar kIrcUnderline = u'\x1F';
inline constexpr QChar kIrcStrike = u'\x1E';
inline constexpr QChar kIrcMonospace = u'\x11';

/** The codes that switch a style on or off, in the order a message re-opens them. */
inline constexpr std::array<QChar, 6> kIrcToggles{kIrcBold,   kIrcItalic,    kIrcUnderline,
                                                  kIrcStrike, kIrcMonospace, kIrcReverse};

bool IsIrcToggle(QChar c);

/**
 * The length of the colour code that starts at `i` (\x03 or \x04 and its numbers: up to two
 * digits, or six hex digits, and a comma with more only when they follow), so that it can be
 * skipped or kept whole.
 */
qsizetype IrcColourCodeLength(QStringView text, qsizetype i);

/** The colour code for `fg` (and `bg` when not negative), always with two digits each. */
QString IrcColourCode(int fg, int bg = -1);

/**
 * Writes IRC text, guarding the text after a colour code: a digit after a bare \x03, or a comma
 * after a colour without a background, would otherwise be read as part of the code. The guard is
 * bold switched on and off again, which shows nothing.
 */
class IrcTextWriter {
public:
  /** Appends a formatting code; the bytes it took. */
  int Code(QStringView code);
  /** Appends one character (or surrogate pair) of text; the bytes it took, guard included. */
  int Text(QStringView c);
  /** Bytes that Text(c) would append now. */
  int TextCost(QStringView c) const;

  QString out;

private:
  bool NeedsGuard(QStringView c) const;

  bool m_afterDigitCode = false;
  bool m_afterCommaCode = false;
};

} // namespace irc
