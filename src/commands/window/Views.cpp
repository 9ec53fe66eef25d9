/*
 * Switches the window between its command list and its file list, hides it, and posts a line to
 * the room for each change. A view is chosen by position: one list gets the shown top and the
 * other the hidden top, so the two are set as a pair. Changed is called last, once view,
 * visibility and title are set.
 */
#include "commands/window/Views.h"

#include "form/Announcements.h"
#include "form/Bridge.h"
#include "form/Form1.h"
#include "form/Replies.h"
#include "text/Waits.h"

namespace {

const QString kViewingCommands = QStringLiteral("viewing commands");
const QString kViewingFiles = QStringLiteral("viewing mp3 files");
const QString kHidden = QStringLiteral("main window hidden");
const QString kCountLabel = QStringLiteral("total directory mp3s") + ReplySeparator;

void ShowCommandsView(Form1& form)
{
  form.lstcomsTop = kShownListTop;
  form.File1Top = kHiddenListTop;
}

void ShowFilesView(Form1& form)
{
  form.lstcomsTop = kHiddenListTop;
  form.File1Top = kShownListTop;
}

// Counts a request even when the window is already visible. Changed is left to SetTitle, which
// both callers run afterwards.
void ShowWindow(Form1& form)
{
  form.visible = true;
  ++form.showRequests;
}

void SetTitle(Form1& form, const QString& title)
{
  form.Label1.caption = title;
  form.Changed();
}

} // namespace

namespace commands {

void Coms(Form1& form, const QString&)
{
  Reply(kViewingCommands);
  ShowWindow(form);
  ShowCommandsView(form);
  SetTitle(form, kCommandsTitle);
}

void Files(Form1& form, const QString&)
{
  Reply(kViewingFiles);
  ShowWindow(form);
  ShowFilesView(form);
  SetTitle(form, kFilesTitle);
}

void Hide(Form1& form, const QString&)
{
  Reply(kHidden);
  form.visible = false;
  form.Changed();
}

// A false result from WaitSeconds ends the block, so the lines still to come are not posted.
void Advert(Form1& form, const QString&)
{
  Reply(kProgramName);
  if (!WaitSeconds(form.loop, 1))
    return;
  Reply(kCountLabel + QString::number(form.File1.ListCount()));
  if (!WaitSeconds(form.loop, 1))
    return;
  ChatSend(AdvertLinkLine(form.homepage));
}

} // namespace commands

// Unlike Files, leaves showRequests alone, since the window is already visible here.
void Label2_Click(Form1& form)
{
  if (!form.visible)
    return;
  ShowFilesView(form);
  Reply(kViewingFiles);
  SetTitle(form, kFilesTitle);
}

void Label3_Click(Form1& form)
{
  if (!form.visible)
    return;
  ShowCommandsView(form);
  Reply(kViewingCommands);
  SetTitle(form, kCommandsTitle);
}

void Label4_Click(Form1& form)
{
  if (!form.visible)
    return;
  commands::Hide(form, QString());
}
