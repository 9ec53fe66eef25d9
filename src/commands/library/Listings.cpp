#include "commands/library/Listings.h"

#include "commands/songs/SongLookup.h"
#include "form/Bridge.h"
#include "form/Form1.h"
#include "form/Replies.h"
#include "text/ReplaceText.h"
#include "text/RoomText.h"
#include "text/Waits.h"

namespace {

const QString kMatchesFor = QStringLiteral(" matches for ");
const QString kNoMatchesFor = QStringLiteral("no matches for ");

/** Runs the lookup and posts its count line, or the error line when nothing matched; the count. */
int CountMatches(Form1& form, const QString& search)
{
  const int n = FindSongs(form, search);
  if (n == 0)
    ErrorReply(kNoMatchesFor + Bold(search));
  else
    Reply(QString::number(n) + kMatchesFor + Bold(search));
  return n;
}

/**
 * `entry` with every occurrence of `search`, found in any case, marked in bold, and the text around
 * and inside the marks made room text. The marks are found in the name itself, so a search for "&"
 * marks the "&" and not the entities that stand for other characters.
 */
QString Marked(const QString& entry, const QString& search)
{
  const QString mark = Bold(RoomText(search));
  QString marked;
  qsizetype from = 0;
  for (const qsizetype at : Occurrences(entry, search)) {
    marked += RoomText(entry.sliced(from, at - from)) + mark;
    from = at + search.size();
  }
  return marked + RoomText(entry.sliced(from));
}

/** An entry of List1 as a listing line shows it: the search text marked, then the extension removed. */
QString ListedText(const QStringList& extensions, const QString& entry, const QString& search)
{
  // The mark goes in first, so an extension that the mark splits stays in the text.
  const QString marked = Marked(entry, search).toLower();
  return DisplayName(extensions, marked).toLower();
}

} // namespace

void SearchMatches(Form1& form, const QString& search) { CountMatches(form, search); }

void ScrollMatches(Form1& form, const QString& search)
{
  if (CountMatches(form, search) == 0)
    return;
  if (!WaitSeconds(form.loop, 1))
    return;
  // The number of lines is fixed here; each line reads its entry only when it is posted.
  const int lines = form.List1.ListCount();
  for (int i = 0; i < lines; ++i) {
    if (i >= form.List1.ListCount())
      return; // a command during the listing left fewer matches: the listing ends with the list
    // The listing lines carry the colour of the replies but not their "-› ".
    ChatSend(ReplyFont + QString::number(i + 1) + QStringLiteral(". ") +
             ListedText(form.File1.Extensions(), form.List1.List(i), search));
    if (!WaitSeconds(form.loop, 1))
      return;
  }
}

namespace commands {

void Search(Form1& form, const QString& argument) { SearchMatches(form, argument); }

void Scroll(Form1& form, const QString& argument) { ScrollMatches(form, argument); }

} // namespace commands
