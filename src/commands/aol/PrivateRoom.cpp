#include "commands/aol/PrivateRoom.h"

#include "form/Bridge.h"
#include "form/Form1.h"
#include "form/Replies.h"
#include "interfaces/EventLoop.h"
#include "system/win32/CodePage.h"
#include "text/Waits.h"

#include <QByteArray>

using namespace win32;

namespace {

const QString kGoingToRoom = QStringLiteral("going to room") + ReplySeparator;
const QString kEntered = QStringLiteral("entered") + ReplySeparator;
const QString kPrivateRoomLink = QStringLiteral("aol://2719:2-2-");

/** How long a failed entry waits for the client's notice before it gives up. */
constexpr double kNoticeTimeoutSeconds = 10.0;
/** How many refused entries end the attempts. */
constexpr int kMaxRefusals = 10;

HWND Child(HWND parent, const char* className, const char* caption = nullptr)
{
  // A lookup that starts from no window finds nothing (a parent of 0 would search the desktop).
  return parent == 0 ? 0 : FindWindowExA(parent, 0, className, caption);
}

/** The comparison form of a room name: without spaces, lower-cased. */
QString RoomKey(const QString& name) { return RemoveSpaces(name).toLower(); }

/** The comparison form of the current room's caption; empty text when there is no room window. */
QString CurrentRoom() { return RoomKey(GetText(FindRoom())); }

DWORD ProcessOf(HWND window)
{
  DWORD process = 0;
  return GetWindowThreadProcessId(window, &process) == 0 ? 0 : process;
}

/**
 * The "OK" button of the client's notice, or 0. The notice is the first top-level dialog that the
 * client owns: dialogs of other programs are passed over (never pressed, and never hiding the
 * client's), but the client's first dialog is the only one of its own that is examined.
 */
HWND FindNoticeButton()
{
  const DWORD client = ProcessOf(FindClientFrame());
  if (client == 0)
    return 0;
  for (HWND dialog = FindWindowExA(0, 0, "#32770", nullptr); dialog != 0;
       dialog = FindWindowExA(0, dialog, "#32770", nullptr)) {
    if (ProcessOf(dialog) == client)
      return Child(dialog, "Button", "OK");
  }
  return 0;
}

/**
 * Waits for the client's notice, letting events run and sleeping between them, and presses its
 * "OK" button. False when none came within the time-out.
 */
bool PressNotice(platform::EventLoop& loop)
{
  const double deadline = loop.Now() + kNoticeTimeoutSeconds;
  loop.DoEvents();
  HWND button = FindNoticeButton();
  while (button == 0) {
    if (loop.Quitting() || loop.Now() >= deadline)
      return false;
    loop.WaitForEvent(deadline);
    button = FindNoticeButton();
  }
  SendMessageA(button, WM_KEYDOWN, VK_SPACE, 0);
  SendMessageA(button, WM_KEYUP, VK_SPACE, 0);
  return true;
}

} // namespace

void Keyword(const QString& keyword)
{
  const HWND box =
      Child(Child(Child(Child(FindClientFrame(), "AOL Toolbar"), "_AOL_Toolbar"), "_AOL_Combobox"), "Edit");
  if (box == 0)
    return;
  const QByteArray bytes = ToAnsi(keyword);
  SendMessageA(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
  SendMessageA(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(bytes.constData()));
  // A space is typed before Enter, so that the box, whose text was only set, has seen a keystroke
  // as it does when a person types the link. The client trims the keyword it follows, so the space
  // never changes where the link leads.
  SendMessageA(box, WM_CHAR, VK_SPACE, 0);
  SendMessageA(box, WM_CHAR, VK_RETURN, 0);
}

QString RemoveSpaces(const QString& text)
{
  if (!text.contains(u' '))
    return text;
  QString result = text;
  result.remove(u' ');
  return result;
}

void PrivateRoom(platform::EventLoop& loop, const QString& name)
{
  // A name of spaces only names no room; its link would lead nowhere.
  const QString wanted = RoomKey(name);
  if (wanted.isEmpty())
    return;
  if (!WaitSeconds(loop, 1))
    return;
  bool arrived = CurrentRoom() == wanted;
  for (int refusals = 0; !arrived;) {
    loop.DoEvents();
    if (loop.Quitting())
      return;
    Keyword(kPrivateRoomLink + wanted);
    if (!WaitSeconds(loop, 1))
      return;
    arrived = CurrentRoom() == wanted;
    if (arrived)
      break;
    // The client's notice is pressed away also after the last refusal, so that none stays open.
    if (!PressNotice(loop)) {
      // No notice came: the entry may have been let in late, after the look above.
      arrived = CurrentRoom() == wanted;
      if (!arrived)
        return;
      break;
    }
    if (++refusals == kMaxRefusals)
      return;
  }
  if (FindRoom() == 0)
    return;
  if (!WaitSeconds(loop, 0))
    return;
  Reply(kEntered + RoomKey(GetCaption(FindRoom())));
}

namespace commands {

void Pr(Form1& form, const QString& argument)
{
  Reply(kGoingToRoom + argument.toLower());
  PrivateRoom(form.loop, argument);
}

} // namespace commands
