/*
 * Runs table blocks for the owner's chat lines; a match does not end the loop, so one line can run
 * several rows.
 */
#include "engine/Dispatcher.h"

#include "engine/CommandTable.h"
#include "form/Form1.h"
#include "interfaces/EventLoop.h"

void Chat1_ChatMsg(Form1& form, const QString& Screen_Name, const QString& What_Said)
{
  for (const Command& row : CommandTable()) {
    if (!MatchesWord(What_Said, QString::fromUtf16(row.word), row.match))
      continue;
    if (!IsOwner(Screen_Name))
      continue;
    QString argument;
    if (row.letter != 0) {
      form.loop.DoEvents();
      if (form.unloaded)
        return; // the window unloaded during the pump: the command is not run
      argument = ArgumentOf(What_Said, row.letter, row.offset);
    }
    row.block(form, argument);
    // A block can unload the window; the remaining rows are then skipped.
    if (form.unloaded)
      return;
  }
}
