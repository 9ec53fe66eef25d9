/*
 * Swaps chat monitors around a yes-or-no question: Exit moves listening from Chat1 to Chat3, and
 * the owner's ".no" moves it back.
 */
#include "commands/window/ExitConfirmation.h"

#include "form/CommandRules.h"
#include "form/Form1.h"
#include "form/Replies.h"
#include "interfaces/ChatMonitor.h"

namespace {

const QString kYes = QStringLiteral(".yes");
const QString kNo = QStringLiteral(".no");
const QString kQuestion = QStringLiteral("type .yes or .no");
const QString kAborted = QStringLiteral("exit aborted");

} // namespace

namespace commands {

void Exit(Form1& form, const QString&)
{
  Reply(kQuestion);
  form.Chat3.StartScan();
  form.Chat1.StopScan();
}

} // namespace commands

void Chat3_ChatMsg(Form1& form, const QString& Screen_Name, const QString& What_Said)
{
  // Unload is tested before it is called; while it is unset, ".yes" does nothing and the question
  // stays open.
  if (MatchesWord(What_Said, kYes, Match::Whole) && IsOwner(Screen_Name) && form.Unload)
    form.Unload();
  if (MatchesWord(What_Said, kNo, Match::Whole) && IsOwner(Screen_Name)) {
    Reply(kAborted);
    form.Chat3.StopScan();
    form.Chat1.StartScan();
  }
}
