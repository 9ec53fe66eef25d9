// The tests' own desktop: what it promises the window tests before they press a key.

#include "XDesktop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <X11/keysym.h>
#include <X11/Xlib.h>

namespace {

/** The MappingNotify events that `display` has been sent so far (the queue read empty). */
int MappingNotifies(Display* display)
{
  XSync(display, False);
  int count = 0;
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MappingNotify)
      ++count;
  }
  return count;
}

// A changed keyboard map has the window manager drop and grab again all its key bindings, and a key
// pressed meanwhile misses its binding (an alt+F4 reaching the focused window as a plain key). The
// tests' keys change no map: neither the first key on the desktop, nor a shortcut, nor typing.
TEST(XDesktopKeyboard, TheTestsKeysChangeNoKeyboardMap)
{
  const std::vector<std::string> missing = XDesktop::MissingTools();
  if (!missing.empty())
    GTEST_SKIP() << "the real-window tests need " << missing.front() << " (scripts/setup installs it)";
  XDesktop desktop;
  ASSERT_EQ(desktop.Error(), "");
  Display* display = XOpenDisplay(desktop.Display().c_str());
  ASSERT_NE(display, nullptr);
  // Told of changes to the keyboard's map from now on, as a client that has read it (openbox) is.
  ASSERT_NE(XKeysymToKeycode(display, XK_F4), 0);
  MappingNotifies(display);
  // xdotool's fake keys are handled within its request, so any notice they cause is queued for
  // this connection before its round trip comes back.
  for (const std::vector<std::string>& keys : {std::vector<std::string>{"xdotool", "key", "shift"},
                                               {"xdotool", "key", "alt+Escape"},
                                               {"xdotool", "type", "--delay", "0", ".count"}}) {
    ASSERT_EQ(desktop.X(keys).exitCode, 0) << keys[1] << " " << keys.back();
    EXPECT_EQ(MappingNotifies(display), 0) << "after " << keys[1] << " " << keys.back();
  }
  XCloseDisplay(display);
}

} // namespace
