#include "commands/library/Info.h"

#include "commands/library/TagReader.h"
#include "commands/songs/SongLookup.h"
#include "form/Form1.h"
#include "form/Replies.h"
#include "text/RoomText.h"
#include "text/Waits.h"

#include <array>

namespace {

const QString kViewing = QStringLiteral("viewing id3") + ReplySeparator;

/** A line of the tag display after the name line: its label and the reader of its field. */
struct TagLine {
  QString label;
  QString (*read)();
};
const std::array kTagLines{
    TagLine{QStringLiteral("album") + ReplySeparator, &TagAlbum},
    TagLine{QStringLiteral("title") + ReplySeparator, &TagTitle},
    TagLine{QStringLiteral("year") + ReplySeparator, &TagYear},
    TagLine{QStringLiteral("comments") + ReplySeparator, &TagComment},
};

} // namespace

namespace commands {

void Inf(Form1& form, const QString& argument)
{
  const int n = FindSongs(form, argument);
  if (n > 1) {
    BeMoreSpecificReply(n);
    return;
  }
  if (n == 0) {
    NotFoundReply(argument);
    WaitSeconds(form.loop, 1);
    return;
  }
  form.List1.SetListIndex(0);
  const QString entry = form.List1.List(0);
  SetTagFile(SongPath(form.File1, entry));
  Reply(kViewing + RoomText(DisplayName(form.File1.Extensions(), entry)));
  for (const TagLine& line : kTagLines) {
    if (!WaitSeconds(form.loop, 1))
      return;
    // Each field is read just before its line goes out, from the file chosen last.
    Reply(line.label + RoomText(line.read()));
  }
}

} // namespace commands
