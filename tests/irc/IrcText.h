#pragma once

#include <QString>

#include <cstdio>
#include <ostream>

/** Lets a failing expectation show a QString as its text, with IRC's control codes made visible. */
inline void PrintTo(const QString& text, std::ostream* os)
{
  QString shown;
  for (QChar c : text) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", c.unicode());
      shown += QLatin1String(code);
    } else {
      shown += c;
    }
  }
  *os << '"' << shown.toStdString() << '"';
}
