#include "system/win32/WindowTree.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace win32 {

namespace {

WindowTree* g_current = nullptr;

bool SameClass(const QByteArray& a, const char* b)
{
  // Class names compare without regard to case, as the desktop's own lookups do.
  return qstricmp(a.constData(), b) == 0;
}

const std::vector<HWND> kNoChildren;

} // namespace

WindowTree::WindowTree() : m_previous(g_current) { g_current = this; }

WindowTree::~WindowTree()
{
  if (g_current == this)
    g_current = m_previous;
}

WindowTree* WindowTree::Current() { return g_current; }

WindowTree::Window* WindowTree::Find(HWND window)
{
  auto it = m_windows.find(window);
  return it == m_windows.end() ? nullptr : &it->second;
}

const WindowTree::Window* WindowTree::Find(HWND window) const
{
  auto it = m_windows.find(window);
  return it == m_windows.end() ? nullptr : &it->second;
}

HWND WindowTree::Create(const char* className, const QByteArray& text, HWND parent, int process, WNDPROC procedure)
{
  std::vector<HWND>* siblings = &m_topLevel;
  if (parent != 0) {
    Window* p = Find(parent);
    if (!p)
      return 0;
    siblings = &p->children;
  }
  const HWND handle = m_nextHandle++;
  Window w;
  w.className = className;
  w.text = text;
  w.parent = parent;
  w.process = process;
  w.procedure = procedure;
  m_windows.emplace(handle, std::move(w));
  siblings->insert(siblings->begin(), handle);
  return handle;
}

void WindowTree::Destroy(HWND window)
{
  Window* w = Find(window);
  if (!w)
    return;
  const std::vector<HWND> children = w->children;
  for (HWND child : children)
    Destroy(child);
  w = Find(window);
  std::vector<HWND>* siblings = &m_topLevel;
  if (w->parent != 0)
    if (Window* p = Find(w->parent))
      siblings = &p->children;
  siblings->erase(std::remove(siblings->begin(), siblings->end(), window), siblings->end());
  m_windows.erase(window);
}

bool WindowTree::Exists(HWND window) const { return Find(window) != nullptr; }

void WindowTree::BringToTop(HWND window)
{
  Window* w = Find(window);
  if (!w)
    return;
  std::vector<HWND>* siblings = &m_topLevel;
  if (w->parent != 0)
    siblings = &Find(w->parent)->children;
  auto it = std::find(siblings->begin(), siblings->end(), window);
  if (it != siblings->end())
    std::rotate(siblings->begin(), it, it + 1);
}

HWND WindowTree::Parent(HWND window) const
{
  const Window* w = Find(window);
  return w ? w->parent : 0;
}

const std::vector<HWND>& WindowTree::Children(HWND parent) const
{
  if (parent == 0)
    return m_topLevel;
  const Window* w = Find(parent);
  return w ? w->children : kNoChildren;
}

QByteArray WindowTree::Text(HWND window) const
{
  const Window* w = Find(window);
  return w ? w->text : QByteArray();
}

void WindowTree::SetText(HWND window, const QByteArray& text)
{
  if (Window* w = Find(window)) {
    w->text = text;
    NotifyText(window);
  }
}

int WindowTree::Process(HWND window) const
{
  const Window* w = Find(window);
  return w ? w->process : 0;
}

void WindowTree::SetPositionHook(HWND window, PositionHook hook)
{
  if (Window* w = Find(window))
    w->positionHook = std::move(hook);
}

void WindowTree::SetCursorSource(std::function<POINT()> source) { m_cursor = std::move(source); }

platform::Subscription WindowTree::SubscribeText(std::function<void(HWND)> observer)
{
  return m_textObservers.Subscribe(std::move(observer));
}

void WindowTree::NotifyText(HWND window) { m_textObservers.Notify(window); }

HWND FindWindowA(const char* className, const char* windowName) { return FindWindowExA(0, 0, className, windowName); }

HWND FindWindowExA(HWND parent, HWND childAfter, const char* className, const char* windowName)
{
  WindowTree* tree = WindowTree::Current();
  if (!tree)
    return 0;
  if (parent != 0 && !tree->Exists(parent))
    return 0;
  const std::vector<HWND>& list = tree->Children(parent);
  auto it = list.begin();
  if (childAfter != 0) {
    it = std::find(list.begin(), list.end(), childAfter);
    if (it == list.end())
      return 0;
    ++it;
  }
  for (; it != list.end(); ++it) {
    const WindowTree::Window* w = tree->Find(*it);
    if (className && !SameClass(w->className, className))
      continue;
    if (windowName && w->text != windowName)
      continue;
    return *it;
  }
  return 0;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  WindowTree* tree = WindowTree::Current();
  if (!tree)
    return 0;
  const WindowTree::Window* w = tree->Find(window);
  if (!w)
    return 0;
  WNDPROC procedure = w->procedure ? w->procedure : &DefWindowProcA;
  return procedure(window, message, wParam, lParam);
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  WindowTree* tree = WindowTree::Current();
  if (!tree)
    return 0;
  WindowTree::Window* w = tree->Find(window);
  if (!w)
    return 0;
  switch (message) {
  case WM_SETTEXT: {
    // The text is NUL-terminated: whatever follows a zero byte never arrives.
    const char* text = reinterpret_cast<const char*>(lParam);
    w->text = text ? QByteArray(text) : QByteArray();
    tree->NotifyText(window);
    return 1;
  }
  case WM_GETTEXT: {
    char* buffer = reinterpret_cast<char*>(lParam);
    if (!buffer || wParam == 0)
      return 0;
    const auto n = static_cast<std::size_t>(std::min<qsizetype>(w->text.size(), static_cast<qsizetype>(wParam - 1)));
    std::memcpy(buffer, w->text.constData(), n);
    buffer[n] = '\0';
    return static_cast<LRESULT>(n);
  }
  case WM_GETTEXTLENGTH:
    return static_cast<LRESULT>(w->text.size());
  default:
    return 0;
  }
}

int GetWindowTextA(HWND window, char* buffer, int maxCount)
{
  WindowTree* tree = WindowTree::Current();
  if (!tree || !buffer || maxCount <= 0)
    return 0;
  const QByteArray text = tree->Text(window);
  const int n = static_cast<int>(std::min<qsizetype>(text.size(), maxCount - 1));
  std::memcpy(buffer, text.constData(), static_cast<std::size_t>(n));
  buffer[n] = '\0';
  return n;
}

int GetWindowTextLengthA(HWND window)
{
  WindowTree* tree = WindowTree::Current();
  return tree ? static_cast<int>(tree->Text(window).size()) : 0;
}

LONG_PTR SetWindowLongA(HWND window, int index, LONG_PTR value)
{
  WindowTree* tree = WindowTree::Current();
  WindowTree::Window* w = tree ? tree->Find(window) : nullptr;
  if (!w)
    return 0;
  if (index == GWL_WNDPROC) {
    const auto previous = reinterpret_cast<LONG_PTR>(w->procedure ? w->procedure : &DefWindowProcA);
    w->procedure = reinterpret_cast<WNDPROC>(value);
    return previous;
  }
  if (index == GWL_USERDATA)
    return std::exchange(w->userData, value);
  return 0;
}

LONG_PTR GetWindowLongA(HWND window, int index)
{
  WindowTree* tree = WindowTree::Current();
  const WindowTree::Window* w = tree ? tree->Find(window) : nullptr;
  if (!w)
    return 0;
  if (index == GWL_WNDPROC)
    return reinterpret_cast<LONG_PTR>(w->procedure ? w->procedure : &DefWindowProcA);
  if (index == GWL_USERDATA)
    return w->userData;
  return 0;
}

LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  return procedure ? procedure(window, message, wParam, lParam) : 0;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
  WindowTree* tree = WindowTree::Current();
  WindowTree::Window* w = tree ? tree->Find(window) : nullptr;
  if (!w)
    return 0;
  if (w->parent == 0 && insertAfter == HWND_TOPMOST)
    tree->BringToTop(window);
  if (w->positionHook)
    w->positionHook(insertAfter, x, y, cx, cy, flags);
  return 1;
}

BOOL GetCursorPos(POINT* point)
{
  WindowTree* tree = WindowTree::Current();
  if (!tree || !point || !tree->m_cursor)
    return 0;
  *point = tree->m_cursor();
  return 1;
}

DWORD GetWindowThreadProcessId(HWND window, DWORD* processId)
{
  WindowTree* tree = WindowTree::Current();
  const int process = tree ? tree->Process(window) : 0;
  if (processId)
    *processId = static_cast<DWORD>(process);
  return process == 0 ? 0 : 1;
}

} // namespace win32
