/*
 * Adds the two skip states to a window's _NET_WM_STATE through the toolkit's own xcb connection,
 * in two ways: by merging them into the window's property, and by sending a message to the root
 * window. The property is read before it is replaced, so states already there survive. Without an
 * X11 connection or one of the atoms, it returns before anything is written.
 */
#include "widgets/panel/PanelTaskbar.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
  // The 0 lets the server create a name it does not know yet, so XCB_ATOM_NONE comes back only
  // when the request fails. The reply is malloc'd by xcb and belongs to the caller, hence
  // std::free.
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

} // namespace

void KeepOutOfTaskbar(QWidget& window)
{
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (connection == nullptr)
    return;
  // winId() creates the native window if the widget has none yet, so there is an id to set the
  // property on.
  const auto id = static_cast<xcb_window_t>(window.winId());
  const xcb_atom_t state = Atom(connection, "_NET_WM_STATE");
  const std::array<xcb_atom_t, 2> skip{Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                       Atom(connection, "_NET_WM_STATE_SKIP_PAGER")};
  if (state == XCB_ATOM_NONE || skip[0] == XCB_ATOM_NONE || skip[1] == XCB_ATOM_NONE)
    return;

  // Before the window is mapped, its own property says it; the toolkit keeps states it does not
  // set itself when it maps the window.
  std::vector<xcb_atom_t> states;
  // Reads without deleting, at most 64 units of 32 bits, which is 64 atoms.
  const xcb_get_property_cookie_t asked = xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 64);
  const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> current(
      xcb_get_property_reply(connection, asked, nullptr), &std::free);
  // A window without the property answers with format 0 and no type; the list then starts empty.
  if (current && current->format == 32 && current->type == XCB_ATOM_ATOM) {
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(current.get()));
    // The length is in bytes: 12 bytes make 3 atoms.
    states.assign(atoms, atoms + xcb_get_property_value_length(current.get()) / sizeof(xcb_atom_t));
  }
  // Only missing atoms are appended, so repeated calls do not make the list grow.
  for (const xcb_atom_t atom : skip)
    if (std::find(states.begin(), states.end(), atom) == states.end())
      states.push_back(atom);
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                      static_cast<std::uint32_t>(states.size()), states.data());

  // A mapped window asks the window manager, as the window-manager hints prescribe.
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  if (screen != nullptr) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = state;
    event.data.data32[0] = 1; // add
    event.data.data32[1] = skip[0];
    event.data.data32[2] = skip[1];
    event.data.data32[3] = 1; // from an ordinary application
    // xcb sends exactly 32 bytes from this pointer, the size of the event structure.
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
  }
  // xcb buffers requests, and no reply is awaited after these, so they could otherwise stay
  // unsent.
  xcb_flush(connection);
}
