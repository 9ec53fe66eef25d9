#!/bin/sh
# Runs a command as an application runs on a desktop with a screen reader: a session bus of its own,
# the accessibility bus started on it, and an X screen of its own (Xvfb). Qt's accessibility bridge
# turns on once it finds the accessibility bus. Everything it starts ends with it.
#   with_atspi.sh COMMAND [ARGUMENT...]
set -eu
if [ "${TUNZEL_IN_ATSPI_SESSION:-}" != 1 ]; then
  export TUNZEL_IN_ATSPI_SESSION=1
  # A runtime folder of its own: the accessibility bus's socket lies in it, apart from any other run's.
  XDG_RUNTIME_DIR=$(mktemp -d)
  export XDG_RUNTIME_DIR
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
  dbus-run-session -- "$0" "$@"
  exit $?
fi

launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || { echo "with_atspi.sh: $launcher is missing (scripts/setup installs at-spi2-core)" >&2; exit 1; }
"$launcher" --launch-immediately &
launcher_pid=$!
trap 'kill "$launcher_pid" 2>/dev/null || true; wait "$launcher_pid" 2>/dev/null || true' EXIT

# The bus counts once it tells its address and answers there: asked every tenth of a second, for
# up to half a minute.
a11y_answers() {
  address=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    2>/dev/null) || return 1
  address=$(printf '%s' "$address" | tr -d '[:space:]')
  [ -n "$address" ] || return 1
  dbus-send --bus="$address" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetId >/dev/null 2>&1
}
tries=0
until a11y_answers; do
  tries=$((tries + 1))
  if [ "$tries" -ge 300 ]; then
    echo "with_atspi.sh: the accessibility bus did not start" >&2
    exit 1
  fi
  sleep 0.1
done

# An X screen on a display that Xvfb chooses itself (-displayfd): no other test's screen can be
# taken for it.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
trap 'kill "$launcher_pid" "$xvfb_pid" 2>/dev/null || true; wait 2>/dev/null || true; rm -f "$display_file"' EXIT
tries=0
until [ -s "$display_file" ]; do
  tries=$((tries + 1))
  if [ "$tries" -ge 300 ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "with_atspi.sh: Xvfb did not start" >&2
    exit 1
  fi
  sleep 0.1
done
DISPLAY=":$(tr -d '[:space:]' <"$display_file")" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$@"
