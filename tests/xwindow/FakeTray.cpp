/*
 * Acts as a system tray on an X display by owning the tray selection and embedding each window
 * that asks to dock. The constructor does the setup and starts the thread last, and only if
 * everything succeeded; from then until the destructor joins it, that thread alone uses the
 * connection. The icon list is the data shared with callers and is guarded by the mutex.
 */
#include "FakeTray.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

namespace {

constexpr long kDockRequest = 0;    // SYSTEM_TRAY_REQUEST_DOCK
constexpr long kEmbeddedNotify = 0; // XEMBED_EMBEDDED_NOTIFY
constexpr long kXembedVersion = 0;
constexpr int kIconSize = 24;
// The strip is 8 times 24, or 192 pixels wide. A ninth icon gets slot 8 % 8 = 0 and covers the
// first.
constexpr int kSlots = 8;

Display* Dpy(void* display) { return static_cast<Display*>(display); }

} // namespace

FakeTray::FakeTray(const std::string& display)
{
  Display* dpy = XOpenDisplay(display.c_str());
  // On this path the display stays null and no thread starts, so the destructor has nothing to
  // undo.
  if (!dpy) {
    m_error = "cannot open the display " + display;
    return;
  }
  m_display = dpy;
  const int screen = DefaultScreen(dpy);
  const Window root = RootWindow(dpy, screen);
  const int width = DisplayWidth(dpy, screen);
  XSetWindowAttributes attributes{};
  // Keeps a window manager from decorating or moving the strip.
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(dpy, screen);
  m_window = XCreateWindow(dpy, root, width - kSlots * kIconSize, 0, kSlots * kIconSize, kIconSize, 0, CopyFromParent,
                           InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(dpy, m_window);

  const Atom selection = XInternAtom(dpy, ("_NET_SYSTEM_TRAY_S" + std::to_string(screen)).c_str(), False);
  XSetSelectionOwner(dpy, selection, m_window, CurrentTime);
  // XSetSelectionOwner reports no result, so ownership is read back to learn whether it took
  // effect.
  if (XGetSelectionOwner(dpy, selection) != m_window) {
    m_error = "another program owns the tray";
    return;
  }
  // Tells the programs already running that a tray is there.
  XClientMessageEvent manager{};
  manager.type = ClientMessage;
  manager.window = root;
  manager.message_type = XInternAtom(dpy, "MANAGER", False);
  manager.format = 32;
  manager.data.l[0] = CurrentTime;
  manager.data.l[1] = static_cast<long>(selection);
  manager.data.l[2] = static_cast<long>(m_window);
  XSendEvent(dpy, root, False, StructureNotifyMask, reinterpret_cast<XEvent*>(&manager));
  // Pushes the announcement out before the worker takes over the connection.
  XSync(dpy, False);
  m_thread = std::thread([this] { Run(); });
}

FakeTray::~FakeTray()
{
  // The order matters: the worker must have stopped before the display it reads from is closed.
  m_stop = true;
  if (m_thread.joinable())
    m_thread.join();
  if (m_display)
    XCloseDisplay(Dpy(m_display));
}

std::vector<unsigned long> FakeTray::Icons() const
{
  // Returns a copy made under the lock, as the worker may append at any time.
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_icons;
}

void FakeTray::Run()
{
  Display* dpy = Dpy(m_display);
  const Atom opcode = XInternAtom(dpy, "_NET_SYSTEM_TRAY_OPCODE", False);
  const Atom xembed = XInternAtom(dpy, "_XEMBED", False);
  pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
  while (!m_stop) {
    // Events may already sit in Xlib's own queue, where poll on the socket would not see them, so
    // the queue is asked first. The 50 millisecond limit bounds how long a stop request goes
    // unnoticed.
    if (XPending(dpy) == 0) {
      ::poll(&fd, 1, 50);
      continue;
    }
    XEvent event;
    XNextEvent(dpy, &event);
    if (event.type != ClientMessage || event.xclient.message_type != opcode || event.xclient.data.l[1] != kDockRequest)
      continue;
    const auto icon = static_cast<Window>(event.xclient.data.l[2]);
    std::size_t slot = 0;
    {
      // Held just for the list, not during the X calls, so an icon can be listed shortly before it
      // is embedded.
      const std::lock_guard<std::mutex> lock(m_mutex);
      slot = m_icons.size();
      m_icons.push_back(icon);
    }
    XReparentWindow(dpy, icon, m_window, static_cast<int>(slot % kSlots) * kIconSize, 0);
    XResizeWindow(dpy, icon, kIconSize, kIconSize);
    XMapRaised(dpy, icon);
    XClientMessageEvent embedded{};
    embedded.type = ClientMessage;
    embedded.window = icon;
    embedded.message_type = xembed;
    embedded.format = 32;
    embedded.data.l[0] = CurrentTime;
    embedded.data.l[1] = kEmbeddedNotify;
    embedded.data.l[3] = static_cast<long>(m_window);
    embedded.data.l[4] = kXembedVersion;
    XSendEvent(dpy, icon, False, NoEventMask, reinterpret_cast<XEvent*>(&embedded));
    XSync(dpy, False);
  }
}
