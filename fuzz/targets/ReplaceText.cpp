// ReplaceText on any text, search and replacement. With a marker for the replacement the result
// can be taken apart again: the pieces between the markers are the original text around the
// occurrences, each occurrence is as long as the search text and equals it without regard to case,
// and nothing of the search text is left in the pieces that were kept.

#include "../FuzzInput.h"
#include "../FuzzTarget.h"
#include "../FuzzText.h"

#include "text/ReplaceText.h"

#include <QStringList>

namespace {

// A private-use character that the fuzzed texts are kept free of.
constexpr char16_t kMarker = 0xE000;

/** The lower case of one UTF-16 unit; a surrogate stays as it is. */
QChar LowerUnit(QChar c) { return c.isSurrogate() ? c : c.toLower(); }

/**
 * Whether `a` and `b` are the same without regard to case, unit by unit. A character outside the
 * basic plane is compared exactly: its lower case, where it has one, is compared by ReplaceText.
 */
bool SameLowered(QStringView a, QStringView b)
{
  if (a.size() != b.size())
    return false;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (LowerUnit(a[i]) != LowerUnit(b[i]))
      return false;
  return true;
}

bool HasSurrogates(const QString& text)
{
  for (const QChar c : text)
    if (c.isSurrogate())
      return true;
  return false;
}

} // namespace

TUNZEL_FUZZ_TARGET(replacetext)(const std::uint8_t* data, std::size_t size)
{
  fuzz::Input in(data, size);
  QString search = in.Text(64);
  QString replacement = in.Text(64);
  QString text = in.Text(8192);
  search.remove(QChar(kMarker));
  replacement.remove(QChar(kMarker));
  text.remove(QChar(kMarker));

  const QString replaced = ReplaceText(text, search, replacement);
  if (search.isEmpty()) {
    FUZZ_CHECK(replaced == text, fuzz::Shown(text));
    return 0;
  }

  const QString marked = ReplaceText(text, search, QString(QChar(kMarker)));
  const QStringList kept = marked.split(QChar(kMarker));
  // The replacement goes where the markers went, so both results have the same shape.
  FUZZ_CHECK(replaced == kept.join(replacement), fuzz::Shown(text) + " / " + fuzz::Shown(search));

  qsizetype at = 0;
  for (qsizetype i = 0; i < kept.size(); ++i) {
    FUZZ_CHECK(QStringView(text).sliced(at).startsWith(kept[i]), fuzz::Shown(text));
    at += kept[i].size();
    if (i + 1 < kept.size()) {
      FUZZ_CHECK(at + search.size() <= text.size(), fuzz::Shown(text));
      const QStringView occurrence = QStringView(text).sliced(at, search.size());
      if (!HasSurrogates(search))
        FUZZ_CHECK(SameLowered(occurrence, search), fuzz::Shown(text) + " / " + fuzz::Shown(search));
      at += search.size();
    }
  }
  FUZZ_CHECK(at == text.size(), fuzz::Shown(text));

  // What was kept holds no occurrence: not inside a piece, nor across what the search ate. Texts
  // outside the basic plane are left out, for their case is compared by code point.
  if (!HasSurrogates(search) && !HasSurrogates(text))
    for (const QString& piece : kept)
      for (qsizetype i = 0; i + search.size() <= piece.size(); ++i)
        FUZZ_CHECK(!SameLowered(QStringView(piece).sliced(i, search.size()), search),
                   fuzz::Shown(piece) + " / " + fuzz::Shown(search));
  return 0;
}
