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

QString ReplaceText(const QString& text, const QString& search, const QString& replacement)
{
  if (search.isEmpty())
    return text;
  const QString loweredText = LowerKeepingPositions(text);
  const QString loweredSearch = LowerKeepingPositions(search);

  // The text behind an inserted replacement is the original text behind the occurrence, so the
  // search can run over the original once and build the result as it goes.
  qsizetype found = loweredText.indexOf(loweredSearch, 0, Qt::CaseSensitive);
  if (found < 0)
    return text;
  QString result;
  result.reserve(text.size());
  qsizetype from = 0;
  while (found >= 0) {
    result += QStringView(text).sliced(from, found - from);
    result += replacement;
    from = found + search.size();
    found = loweredText.indexOf(loweredSearch, from, Qt::CaseSensitive);
  }
  result += QStringView(text).sliced(from);
  return result;
}
