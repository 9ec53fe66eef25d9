#pragma once

#include <QString>

#include <string>

namespace fuzz {

/** `text` for a failure message: printable ASCII as it is, everything else as \uXXXX. */
inline std::string Shown(const QString& text)
{
  std::string shown = "\"";
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u >= 0x20 && u < 0x7F && u != u'\\' && u != u'"') {
      shown += static_cast<char>(u);
    } else {
      static const char kHex[] = "0123456789abcdef";
      shown += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4)
        shown += kHex[(u >> shift) & 0xF];
    }
  }
  return shown + "\"";
}

} // namespace fuzz
