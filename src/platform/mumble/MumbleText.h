#pragma once

#include <QString>

namespace mumble {

/**
 * The text of a Mumble text message's HTML, as a room line from another member shows it: the tags
 * dropped (a line break, paragraph or list item becomes a space), the entities decoded, runs of white
 * space made one space, the ends trimmed.
 */
QString TextOfHtml(const QString& html);

} // namespace mumble
