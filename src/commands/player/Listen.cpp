#include "commands/player/Listen.h"

#include "form/Form1.h"
#include "form/Replies.h"
#include "text/RoomText.h"

namespace {

const QString kListenReply = QStringLiteral("listen") + ReplySeparator;
const QString kNoStream = QStringLiteral("no stream");
const QString kNotOnTheAir = QStringLiteral("the stream is not on the air: ");

} // namespace

namespace commands {

void Listen(Form1& form, const QString&)
{
  if (form.listenUrl.isEmpty())
    ErrorReply(kNoStream);
  else if (!form.streamTrouble.isEmpty())
    ErrorReply(kNotOnTheAir + RoomText(form.streamTrouble));
  else
    Reply(kListenReply + form.listenUrl);
}

} // namespace commands
