#pragma once

#include <QString>

/** Opens every reply line: the font tag, a hyphen-minus, U+203A and a space. */
inline const QString ReplyPrefix = QStringLiteral("<font color=\"#106090\">-\u203A ");

/** Stands between a reply's label and its value: a space, U+203A and a space. */
inline const QString ReplySeparator = QStringLiteral(" \u203A ");

/** Opens an error reply, after ReplyPrefix. */
inline const QString ReplyError = QStringLiteral("error \u203A ");

/** Marks text that the user typed inside a reply. */
inline QString Bold(const QString& text) { return QStringLiteral("<b>") + text + QStringLiteral("</b>"); }
