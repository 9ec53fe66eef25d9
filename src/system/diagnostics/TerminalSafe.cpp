/*
 * Replaces characters that a terminal would act on, one for one, and returns lines of harmless
 * ASCII without converting them.
 */
#include "system/diagnostics/TerminalSafe.h"

namespace platform {

QString TerminalSafe(QStringView text)
{
  QString out;
  out.reserve(text.size());
  for (const QChar c : text)
    out += ActsOnTerminal(c.unicode()) ? QChar::ReplacementCharacter : c;
  return out;
}

std::string TerminalSafeLine(std::string_view line)
{
  bool plain = true;
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up need decoding first: C1 and bidirectional controls, like malformed UTF-8,
    // show only there.
    if (byte >= 0x7F || (byte < 0x20 && byte != '\t')) {
      plain = false;
      break;
    }
  }
  if (plain)
    return std::string(line);
  const QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
  return TerminalSafe(text).toStdString();
}

} // namespace platform
