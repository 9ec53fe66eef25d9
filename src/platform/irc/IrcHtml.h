#pragma once

#include <QString>

namespace irc {

/**
 * A line of the room's HTML as IRC text: a font colour becomes the nearest IRC colour, "<b>" bold,
 * a link ("<a href=...>", also written "< a href=...>") its text followed by the address in angle
 * brackets (once, when the text is the address itself), every other tag is dropped and entities
 * are decoded. A font tag left open colours the rest of the line. Codes are written so that no
 * digit or comma of the text is taken as part of them. Control characters of the text show as
 * U+FFFD, except line breaks, which come out as "\n" for SplitIrcText.
 */
QString RenderForIrc(const QString& html);

} // namespace irc
