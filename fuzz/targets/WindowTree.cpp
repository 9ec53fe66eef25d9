// The window calls on random handles and messages, against the desktop that tunzel runs on (the
// chat client's windows, tunzel's own hooked window): real windows, closed ones and handles that
// never existed; the text messages with buffers of the size they claim, every other message with
// any parameters. The calls keep to what they promise, and the tree stays a tree.

#include "../FuzzInput.h"
#include "../FuzzTarget.h"

#include "form/Bridge.h"
#include "form/Placement.h"
#include "support/World.h"
#include "system/win32/WindowTree.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace {

using namespace win32;

const std::array kClasses{"AOL Frame25",
                          "aol frame25",
                          "MDIClient",
                          "AOL Child",
                          "RICHCNTL",
                          "_AOL_Listbox",
                          "_AOL_Icon",
                          "_AOL_Static",
                          "AOL Toolbar",
                          "_AOL_Toolbar",
                          "_AOL_Combobox",
                          "Edit",
                          "#32770",
                          "Button",
                          "Static",
                          "TunzelPanel",
                          ""};
const std::array kCaptions{"AOL", "tunzel", "Welcome, Owner!", "tunzel lounge", "OK", "America Online", ""};

void Collect(const WindowTree& tree, HWND parent, std::vector<HWND>& into)
{
  for (HWND child : tree.Children(parent)) {
    into.push_back(child);
    Collect(tree, child, into);
  }
}

/** Adds the windows that exist now to those seen so far, which keeps the ones that have closed. */
void Remember(const WindowTree& tree, std::vector<HWND>& known)
{
  std::vector<HWND> now;
  Collect(tree, 0, now);
  for (HWND window : now)
    if (std::find(known.begin(), known.end(), window) == known.end())
      known.push_back(window);
}

/** Every window is the child of its parent exactly once, and its parent exists. */
void CheckShape(const WindowTree& tree, HWND parent, std::set<HWND>& seen)
{
  for (HWND child : tree.Children(parent)) {
    FUZZ_CHECK(seen.insert(child).second, "a window stands twice in the tree: " + std::to_string(child));
    FUZZ_CHECK(tree.Exists(child), "a child that does not exist: " + std::to_string(child));
    FUZZ_CHECK(tree.Parent(child) == parent, "a child with another parent: " + std::to_string(child));
    CheckShape(tree, child, seen);
  }
}

HWND Handle(fuzz::Input& in, const WindowTree& tree, const std::vector<HWND>& known)
{
  switch (in.Below(8)) {
  case 0:
    return 0;
  case 1:
    return in.Word32();
  case 2:
    return HWND_TOPMOST;
  default: {
    std::vector<HWND> now;
    Collect(tree, 0, now);
    // Also windows that have closed since.
    const std::vector<HWND>& pool = in.Flag() || now.empty() ? known : now;
    return pool.empty() ? 0 : pool[in.Below(static_cast<std::uint32_t>(pool.size()))];
  }
  }
}

/** A NUL-terminated class or caption, or nullptr. */
const char* Name(fuzz::Input& in, std::span<const char* const> names, QByteArray& storage)
{
  switch (in.Below(4)) {
  case 0:
    return nullptr;
  case 1:
    storage = in.Bytes(40);
    return storage.constData();
  default:
    return in.Pick(names);
  }
}

void CheckCopy(const QByteArray& text, const char* buffer, LRESULT copied, std::size_t room)
{
  FUZZ_CHECK(copied >= 0 && static_cast<std::size_t>(copied) < room, std::to_string(copied));
  FUZZ_CHECK(buffer[copied] == '\0', "the copy is not terminated");
  FUZZ_CHECK(std::memcmp(buffer, text.constData(), static_cast<std::size_t>(copied)) == 0, "the copy differs");
  FUZZ_CHECK(copied == std::min<qsizetype>(text.size(), static_cast<qsizetype>(room) - 1), std::to_string(copied));
}

} // namespace

TUNZEL_FUZZ_TARGET(windowtree)(const std::uint8_t* data, std::size_t size)
{
  fuzz::Input in(data, size);
  World w;
  if (!w.Load())
    std::abort(); // the world's own lock failed, which is no finding
  WindowTree& tree = w.desktop;
  std::vector<HWND> known;
  Remember(tree, known);

  for (int step = 0; step < 200 && !in.Empty(); ++step) {
    QByteArray className;
    QByteArray caption;
    const HWND window = Handle(in, tree, known);
    const bool exists = tree.Exists(window);
    switch (in.Below(18)) {
    case 0: {
      const char* c = Name(in, kClasses, className);
      const HWND found = FindWindowA(c, Name(in, kCaptions, caption));
      FUZZ_CHECK(found == 0 || (tree.Exists(found) && tree.Parent(found) == 0), std::to_string(found));
      break;
    }
    case 1: {
      const HWND after = Handle(in, tree, known);
      const char* c = Name(in, kClasses, className);
      const HWND found = FindWindowExA(window, after, c, Name(in, kCaptions, caption));
      FUZZ_CHECK(found == 0 || (tree.Exists(found) && tree.Parent(found) == (window == HWND_TOPMOST ? 0 : window)),
                 std::to_string(found));
      break;
    }
    case 2: {
      const QByteArray text = in.Bytes(300); // QByteArray keeps a NUL after its bytes
      const bool plain = tree.Exists(window);
      SendMessageA(window, WM_SETTEXT, in.Word32(), reinterpret_cast<LPARAM>(text.constData()));
      if (plain && tree.Exists(window))
        FUZZ_CHECK(tree.Text(window) == QByteArray(text.constData()), "WM_SETTEXT kept another text");
      break;
    }
    case 3: {
      const std::size_t room = in.Below(300);
      std::vector<char> buffer(room == 0 ? 1 : room, 'x');
      const QByteArray before = tree.Text(window);
      const LRESULT copied =
          SendMessageA(window, WM_GETTEXT, room, room == 0 && in.Flag() ? 0 : reinterpret_cast<LPARAM>(buffer.data()));
      if (room == 0)
        FUZZ_CHECK(copied == 0, std::to_string(copied));
      else if (exists)
        CheckCopy(before, buffer.data(), copied, room);
      break;
    }
    case 4: {
      const LRESULT length = SendMessageA(window, WM_GETTEXTLENGTH, in.Word32(), static_cast<LPARAM>(in.Word32()));
      FUZZ_CHECK(length == (exists ? tree.Text(window).size() : 0), std::to_string(length));
      break;
    }
    case 5: {
      static const std::array<WPARAM, 5> kKeys{VK_RETURN, 'a', '.', 0, 0x9B};
      const WPARAM key = in.Flag() ? in.Pick(std::span<const WPARAM>(kKeys)) : in.Word32();
      SendMessageA(window, WM_CHAR, key, static_cast<LPARAM>(in.Word32()));
      break;
    }
    case 6:
      SendMessageA(window, in.Flag() ? WM_KEYDOWN : WM_KEYUP, in.Flag() ? VK_SPACE : in.Word32(),
                   static_cast<LPARAM>(in.Word32()));
      break;
    case 7: {
      // Any other message with any parameters; the two that carry a buffer have cases of their own.
      UINT message = in.Word32() % (in.Flag() ? 0x120 : 0x10000);
      if (message == WM_SETTEXT || message == WM_GETTEXT)
        message = WM_CLOSE;
      SendMessageA(window, message, in.Word32(), static_cast<LPARAM>(in.Word32()));
      break;
    }
    case 8: {
      const int room = static_cast<int>(in.Below(300)) - 2;
      std::vector<char> buffer(room <= 0 ? 1 : static_cast<std::size_t>(room), 'x');
      const int copied = GetWindowTextA(window, buffer.data(), room);
      if (room <= 0)
        FUZZ_CHECK(copied == 0, std::to_string(copied));
      else
        CheckCopy(tree.Text(window), buffer.data(), copied, static_cast<std::size_t>(room));
      break;
    }
    case 9:
      FUZZ_CHECK(GetWindowTextLengthA(window) == tree.Text(window).size(), "the length differs");
      break;
    case 10: {
      const HWND after = in.Flag() ? HWND_TOPMOST : Handle(in, tree, known);
      const int x = static_cast<int>(in.Word32());
      const int y = static_cast<int>(in.Word32());
      FUZZ_CHECK(SetWindowPos(window, after, x, y, static_cast<int>(in.Word32()), static_cast<int>(in.Word32()),
                              in.Word32()) == (exists ? 1 : 0),
                 std::to_string(window));
      break;
    }
    case 11: {
      DWORD process = 12345;
      const DWORD result = GetWindowThreadProcessId(window, in.Flag() ? &process : nullptr);
      FUZZ_CHECK((result != 0) == (exists && tree.Process(window) != 0), std::to_string(window));
      break;
    }
    case 12: {
      // The two indexes that hand over procedures and pointers are the owners' own business.
      int index = static_cast<int>(in.Word32());
      if (index == GWL_WNDPROC || index == GWL_USERDATA)
        index = 0;
      const LONG_PTR before = GetWindowLongA(window, GWL_USERDATA);
      FUZZ_CHECK(SetWindowLongA(window, index, static_cast<LONG_PTR>(in.Word32())) == 0, std::to_string(index));
      FUZZ_CHECK(GetWindowLongA(window, index) == 0, std::to_string(index));
      FUZZ_CHECK(GetWindowLongA(window, GWL_USERDATA) == before, "another index changed the user data");
      break;
    }
    case 13: {
      // tunzel's own calls on the client's windows.
      static_cast<void>(UserSN());
      const HWND room = FindRoom();
      FUZZ_CHECK(room == 0 || tree.Exists(room), std::to_string(room));
      static_cast<void>(GetCaption(window));
      static_cast<void>(GetText(window));
      const QString text = in.Text(200);
      if (in.Flag())
        SetText(window, text);
      else
        ChatSend(text);
      break;
    }
    case 14:
      DeliverActivation(w.form.hWnd, in.Flag());
      break;
    case 15:
      // The hook is tunzel's own, for its own window.
      Subclass(w.form.hWnd, in.Flag());
      break;
    case 16:
      switch (in.Below(5)) {
      case 0:
        w.client.SignOff();
        break;
      case 1:
        w.client.SignOn(World::kOwner);
        break;
      case 2:
        w.client.CloseWelcome();
        break;
      case 3:
        w.client.GoToKeyword(in.Text(60));
        break;
      default:
        w.room.Refuse(QStringLiteral("den"), 1, true);
        w.client.GoToKeyword(QStringLiteral("aol://2719:2-2-den"));
        break;
      }
      break;
    default:
      w.loop.RunFor(in.Below(4) * 0.5);
      break;
    }
    Remember(tree, known);
  }
  std::set<HWND> seen;
  CheckShape(tree, 0, seen);
  // Whatever was done to the windows, tunzel can still unload.
  w.form.Unload();
  return 0;
}
