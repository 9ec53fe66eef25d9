/*
 * Builds and measures colour codes, and appends codes and text to one output string. Code notes in
 * two flags how the code it wrote could still be extended; Text and TextCost both ask NeedsGuard
 * about them, so the cost told beforehand matches what is appended. Text then clears the flags,
 * since only the first character after a code can be mistaken for part of it.
 */
#include "platform/irc/IrcTextWriter.h"

#include <algorithm>

namespace irc {

namespace {

bool IsAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

bool IsHexDigit(QChar c) { return IsAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

/** How many characters from `i` match `accept`, at most `limit`. */
template <typename Accept>
qsizetype Run(QStringView text, qsizetype i, qsizetype limit, Accept accept)
{
  qsizetype n = 0;
  while (n < limit && i + n < text.size() && accept(text[i + n]))
    ++n;
  return n;
}

} // namespace

bool IsIrcToggle(QChar c)
{
  return std::ranges::any_of(kIrcToggles, [c](QChar t) { return c == t; });
}

qsizetype IrcColourCodeLength(QStringView text, qsizetype i)
{
  // `i` must lie inside `text`; whatever is not \x04 there is measured as a decimal code.
  const bool hex = text[i] == kIrcHexColour;
  const qsizetype width = hex ? 6 : 2;
  auto accept = hex ? IsHexDigit : IsAsciiDigit;
  qsizetype end = i + 1;
  const qsizetype fg = Run(text, end, width, accept);
  if (fg == 0)
    return end - i;
  end += fg;
  // The comma belongs to the code only if a digit follows: \x03 with "04,07" measures 6, with
  // "04,x" only 3.
  if (end + 1 < text.size() && text[end] == u',' && accept(text[end + 1]))
    end += 1 + Run(text, end + 1, width, accept);
  return end - i;
}

QString IrcColourCode(int fg, int bg)
{
  QString code = kIrcColour + QStringLiteral("%1").arg(fg, 2, 10, QLatin1Char('0'));
  if (bg >= 0)
    code += u',' + QStringLiteral("%1").arg(bg, 2, 10, QLatin1Char('0'));
  return code;
}

int IrcTextWriter::Code(QStringView code)
{
  out += code;
  m_afterDigitCode = false;
  m_afterCommaCode = false;
  if (!code.isEmpty() && code[0] == kIrcColour) {
    const qsizetype comma = code.indexOf(u',');
    const qsizetype fgDigits = (comma < 0 ? code.size() : comma) - 1;
    const qsizetype bgDigits = comma < 0 ? 0 : code.size() - comma - 1;
    // One digit leaves room for a second: after "5" or "04,5" a digit would be swallowed, after
    // "04" only a comma could be.
    m_afterDigitCode = fgDigits == 0 || (comma < 0 && fgDigits == 1) || bgDigits == 1;
    m_afterCommaCode = fgDigits > 0 && comma < 0;
  }
  return static_cast<int>(code.size());
}

int IrcTextWriter::Text(QStringView c)
{
  const int cost = TextCost(c);
  if (NeedsGuard(c))
    out += QStringView(u"\x02\x02");
  out += c;
  m_afterDigitCode = m_afterCommaCode = false;
  return cost;
}

int IrcTextWriter::TextCost(QStringView c) const
{
  return static_cast<int>(c.toUtf8().size()) + (NeedsGuard(c) ? 2 : 0);
}

bool IrcTextWriter::NeedsGuard(QStringView c) const
{
  if (c.isEmpty())
    return false;
  return (m_afterDigitCode && IsAsciiDigit(c[0])) || (m_afterCommaCode && c[0] == u',');
}

} // namespace irc
