#include "library/Info.h"

#include "aol/Bridge.h"
#include "engine/Replies.h"
#include "engine/SongLookup.h"
#include "library/TagReader.h"
#include "text/ReplaceText.h"
#include "text/Waits.h"
#include "window/Form1.h"

#include <array>

namespace {

const QString kBeMoreSpecific = QStringLiteral(" mp3s found. be more specific.");
const QString kWasNotFound = QStringLiteral(" was not found.");
const QString kViewing = QStringLiteral("viewing id3") + ReplySeparator;
const QString kMp3 = QStringLiteral(".mp3");

/** A line of the tag display after the name line: its label and the reader of its field. */
struct TagLine {
  QString label;
  QString (*read)();
};
const std::array<TagLine, 4> kTagLines{{
    {QStringLiteral("album") + ReplySeparator, &TagAlbum},
    {QStringLiteral("title") + ReplySeparator, &TagTitle},
    {QStringLiteral("year") + ReplySeparator, &TagYear},
    {QStringLiteral("comments") + ReplySeparator, &TagComment},
}};

} // namespace

namespace commands {

void Inf(Form1& form, const QString& argument)
{
  const int n = FindSongs(form, argument);
  if (n > 1) {
    ChatSend(ReplyPrefix + QString::number(n) + kBeMoreSpecific);
    return;
  }
  if (n == 0) {
    ChatSend(ReplyPrefix + ReplyError + Bold(argument) + kWasNotFound);
    WaitSeconds(form.loop, 1);
    return;
  }
  form.List1.SetListIndex(0);
  const QString entry = form.List1.List(0);
  const QString directory = form.File1.Path();
  SetTagFile(directory.endsWith(u'/') ? directory + entry : directory + u'/' + entry);
  ChatSend(ReplyPrefix + kViewing + ReplaceText(entry, kMp3, QString()));
  for (const TagLine& line : kTagLines) {
    WaitSeconds(form.loop, 1);
    // Each field is read just before its line goes out, from the file chosen last.
    ChatSend(ReplyPrefix + line.label + line.read());
  }
}

} // namespace commands
