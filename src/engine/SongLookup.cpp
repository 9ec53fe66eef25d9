#include "engine/SongLookup.h"

#include "text/ReplaceText.h"
#include "window/Form1.h"

namespace {
const QString kMp3 = QStringLiteral(".mp3");
} // namespace

int FindSongs(Form1& form, const QString& search)
{
  form.List1.Clear();
  const QString s = search.toLower();
  QStringList matches;
  for (const QString& entry : form.File1.Entries()) {
    // Only the search text is lowered: a capital letter in a name is never part of a match.
    if (ReplaceText(entry, kMp3, QString()).contains(s, Qt::CaseSensitive))
      matches.append(entry.toLower());
  }
  form.List1.SetItems(std::move(matches));
  return form.List1.ListCount();
}
