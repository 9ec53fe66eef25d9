#pragma once

#include <QString>

#include <ostream>

/** Lets a failing expectation show a QString as its text rather than as raw bytes. */
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
