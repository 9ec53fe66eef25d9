#pragma once

#include <QString>

/** The colour of the replies: opens every reply line and every listing line. */
inline const QString ReplyFont = QStringLiteral("<font color=\"#106090\">");

/** Opens every reply line: the font tag, a hyphen-minus, U+203A and a space. */
inline const QString ReplyPrefix = ReplyFont + QStringLiteral("-\u203A ");

/** Stands between a reply's label and its value: a space, U+203A and a space. */
inline const QString ReplySeparator = QStringLiteral(" \u203A ");

/** Opens an error reply, after ReplyPrefix. */
inline const QString ReplyError = QStringLiteral("error \u203A ");

/** Marks text that the user typed inside a reply. */
inline QString Bold(const QString& text) { return QStringLiteral("<b>") + text + QStringLiteral("</b>"); }

/** Posts the reply line ReplyPrefix + `text` into the room. */
void Reply(const QString& text);

/** Posts the error reply ReplyPrefix + "error › " + `text` into the room. */
void ErrorReply(const QString& text);
