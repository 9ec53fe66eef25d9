#!/bin/sh
# Runs a command as an application runs on a desktop with a screen reader: a session bus of its own,
# the accessibility bus started on it, and an X screen of its own (Xvfb). Qt's accessibility bridge
# turns on once it finds the accessibility bus. Everything it starts ends with it.
#   with_atspi.sh COMMAND [ARGUMENT...]
set -eu
if [ "${TUNZEL_IN_ATSPI_SESSION:-}" != 1 ]; then
  export TUNZEL_IN_ATSPI_SESSION=1
  exec dbus-run-session -- "$0" "$@"
fi

launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || { echo "with_atspi.sh: $launcher is missing (scripts/setup installs at-spi2-core)" >&2; exit 1; }
"$launcher" --launch-immediately &
launcher_pid=$!
trap 'kill "$launcher_pid" 2>/dev/null || true; wait "$launcher_pid" 2>/dev/null || true' EXIT

# The bus counts once its name is taken: asked every tenth of a second, for up to half a minute.
tries=0
until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true'; do
  tries=$((tries + 1))
  if [ "$tries" -ge 300 ]; then
    echo "with_atspi.sh: the accessibility bus did not start" >&2
    exit 1
  fi
  sleep 0.1
done

QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 xvfb-run -a -s "-screen 0 1024x768x24" "$@"
