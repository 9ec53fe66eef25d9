#include "commands/player/Listen.h"

#include "form/Form1.h"
#include "form/Replies.h"

namespace {

const QString kListenReply = QStringLiteral("listen") + ReplySeparator;
const QString kNoStream = QStringLiteral("no stream");

} // namespace

namespace commands {

void Listen(Form1& form, const QString&)
{
  if (form.listenUrl.isEmpty())
    ErrorReply(kNoStream);
  else
    Reply(kListenReply + form.listenUrl);
}

} // namespace commands
