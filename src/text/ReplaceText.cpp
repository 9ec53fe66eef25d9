#include "text/ReplaceText.h"

namespace {

/**
 * `text` lower-cased one character at a time, so that every position of the result is the position
 * of the same character in `text`. A character whose lower case would take another number of UTF-16
 * units keeps its own form.
 */
QString LowerKeepingPositions(const QString& text)
{
  QString lowered = text;
  const qsizetype size = lowered.size();
  QChar* data = lowered.data();
  for (qsizetype i = 0; i < size; ++i) {
    const QChar c = data[i];
    if (c.isHighSurrogate() && i + 1 < size && data[i + 1].isLowSurrogate()) {
      const char32_t lower = QChar::toLower(QChar::surrogateToUcs4(c, data[i + 1]));
      if (QChar::requiresSurrogates(lower)) {
        data[i] = QChar(QChar::highSurrogate(lower));
        data[i + 1] = QChar(QChar::lowSurrogate(lower));
      }
      ++i;
    } else {
      data[i] = c.toLower();
    }
  }
  return lowered;
}

} // namespace

QList<qsizetype> Occurrences(const QString& text, const QString& search)
{
  QList<qsizetype> found;
  if (search.isEmpty())
    return found;
  const QString loweredText = LowerKeepingPositions(text);
  const QString loweredSearch = LowerKeepingPositions(search);
  for (qsizetype at = loweredText.indexOf(loweredSearch, 0, Qt::CaseSensitive); at >= 0;
       at = loweredText.indexOf(loweredSearch, at + search.size(), Qt::CaseSensitive))
    found.append(at);
  return found;
}

QString ReplaceText(const QString& text, const QString& search, const QString& replacement)
{
  // The text behind an inserted replacement is the original text behind the occurrence, so the
  // search runs over the original once and the result is built from what it found.
  const QList<qsizetype> found = Occurrences(text, search);
  if (found.isEmpty())
    return text;
  QString result;
  result.reserve(text.size());
  qsizetype from = 0;
  for (const qsizetype at : found) {
    result += QStringView(text).sliced(from, at - from);
    result += replacement;
    from = at + search.size();
  }
  result += QStringView(text).sliced(from);
  return result;
}
