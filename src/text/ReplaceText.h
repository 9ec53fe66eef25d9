#pragma once

#include <QList>
#include <QString>

/**
 * Replaces every occurrence of `search`, found without regard to case, by `replacement`, left to
 * right and without overlap; the text outside the occurrences keeps its case. The search goes on
 * after each inserted replacement, so a replacement holding the search text is not replaced again.
 * An empty search text gives the text back unchanged.
 */
QString ReplaceText(const QString& text, const QString& search, const QString& replacement);

/**
 * Where ReplaceText would replace: the positions of the occurrences of `search` in `text`, found
 * without regard to case, left to right and without overlap; each covers search.size()
 * characters. None for an empty search text.
 */
QList<qsizetype> Occurrences(const QString& text, const QString& search);
