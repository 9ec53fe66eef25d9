#include "form/Bridge.h"

#include "system/win32/CodePage.h"

#include <QByteArray>

#include <algorithm>

using namespace win32;

namespace {

const QString kWelcome = QStringLiteral("Welcome, ");

HWND Child(HWND parent, HWND after, const char* className)
{
  // A lookup that starts from no window finds nothing.
  return parent == 0 ? 0 : FindWindowExA(parent, after, className, nullptr);
}

HWND FirstDocument() { return Child(Child(FindClientFrame(), 0, "MDIClient"), 0, "AOL Child"); }

HWND NextDocument(HWND document)
{
  const HWND mdi = Child(FindClientFrame(), 0, "MDIClient");
  return Child(mdi, document, "AOL Child");
}

/** The bytes of the window's text, asked of the window itself, as the window holds them. */
QByteArray TextBytes(HWND window)
{
  const auto n = static_cast<int>(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0));
  if (n <= 0)
    return {};
  QByteArray buffer(n + 1, '\0');
  const LRESULT copied =
      SendMessageA(window, WM_GETTEXT, static_cast<WPARAM>(n) + 1, reinterpret_cast<LPARAM>(buffer.data()));
  buffer.resize(copied < 0 ? 0 : std::min<qsizetype>(copied, n));
  return buffer;
}

QString Decode(QByteArray buffer, int reported)
{
  // The result keeps the length first reported: a text that shrank meanwhile ends in NULs.
  buffer.resize(reported < 0 ? 0 : reported);
  return FromAnsi(buffer);
}

} // namespace

HWND FindClientFrame() { return FindWindowA("AOL Frame25", nullptr); }

HWND TopDocumentText()
{
  return Child(Child(Child(FindWindowA("AOL Frame25", "AOL"), 0, "MDIClient"), 0, "AOL Child"), 0, "RICHCNTL");
}

QString UserSN()
{
  for (HWND document = FirstDocument(); document != 0; document = NextDocument(document)) {
    const QString caption = GetCaption(document);
    if (!caption.startsWith(kWelcome))
      continue;
    const qsizetype bang = caption.indexOf(u'!');
    if (bang < 0)
      return QString();
    return caption.mid(kWelcome.size(), bang - kWelcome.size());
  }
  return QString();
}

HWND FindRoom()
{
  for (HWND document = FirstDocument(); document != 0; document = NextDocument(document)) {
    const bool rich = Child(document, 0, "RICHCNTL") != 0;
    const bool list = Child(document, 0, "_AOL_Listbox") != 0;
    const bool icon = Child(document, 0, "_AOL_Icon") != 0;
    const bool label = Child(document, 0, "_AOL_Static") != 0;
    if (rich && list && icon && label)
      return document;
  }
  return 0;
}

void ChatSend(const QString& line)
{
  if (UserSN().isEmpty())
    return;
  const HWND room = FindRoom();
  const HWND input = Child(room, Child(room, 0, "RICHCNTL"), "RICHCNTL");
  if (input == 0)
    return;
  // The box may hold a line the owner is still typing; it goes back in once ours is sent, byte for
  // byte: half of a character, or a byte the code page does not define, would not survive as text.
  const QByteArray unsent = TextBytes(input);
  const QByteArray bytes = ToAnsi(line);
  SendMessageA(input, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(bytes.constData()));
  SendMessageA(input, WM_CHAR, VK_RETURN, 0);
  if (!unsent.isEmpty())
    SendMessageA(input, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(unsent.constData()));
}

QString GetCaption(HWND window)
{
  const int n = GetWindowTextLengthA(window);
  if (n <= 0)
    return QString();
  QByteArray buffer(n + 1, '\0');
  GetWindowTextA(window, buffer.data(), n + 1);
  return Decode(buffer, n);
}

QString GetText(HWND window)
{
  const auto n = static_cast<int>(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0));
  if (n <= 0)
    return QString();
  QByteArray buffer(n + 1, '\0');
  SendMessageA(window, WM_GETTEXT, static_cast<WPARAM>(n) + 1, reinterpret_cast<LPARAM>(buffer.data()));
  return Decode(buffer, n);
}

void SetText(HWND window, const QString& text)
{
  if (window == 0)
    return;
  const QByteArray bytes = ToAnsi(text);
  SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(bytes.constData()));
}
