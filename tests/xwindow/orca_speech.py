#!/usr/bin/python3
"""Listens to tunzel with Orca, the desktop's screen reader, and checks what it says.

Run under tests/support/with_atspi.sh (a session bus, the accessibility bus, an X screen):
    orca_speech.py TUNZEL_BINARY
Starts openbox, Orca with preferences of its own and its debug log (where it writes every
utterance, spoken or not: there is no speech server here), and tunzel in a folder of its own with
three songs. The owner types ".count" into the chat window; another member says a line through
Client > Speak as Another Member. Orca must say the reply and the member's line once each, as the
plain text the transcript shows, and never a piece of markup. Prints what differs; exits 0 when
nothing does, 77 when Orca or xdotool is missing.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

try:
    import pyatspi
except ImportError:
    print("orca_speech.py: python3-pyatspi is missing (scripts/setup installs it)")
    sys.exit(77)

from atspi_walk import TIMEOUT, children, descendants, tunzel_home, wait_until
REPLY = "Owner: -\u203a total mp3s \u203a 3"
MEMBER_LINE = "Bob: hello everyone"


# Orca as installed, but its debug log written a line at a time: Orca keeps the file it opens for it
# buffered, and what it said would reach the file only some kilobytes later.
ORCA_WITH_LINE_BUFFERED_LOG = r"""
import builtins, runpy, sys
log = sys.argv[sys.argv.index("--debug-file") + 1]
opened = builtins.open
def open_log_by_lines(file, mode="r", *args, **kwargs):
    if file == log and "w" in mode:
        kwargs["buffering"] = 1
    return opened(file, mode, *args, **kwargs)
builtins.open = open_log_by_lines
sys.argv[0] = "/usr/bin/orca"
runpy.run_path("/usr/bin/orca", run_name="__main__")
"""


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def utterances(log):
    """What Orca said, one entry per utterance, in order."""
    return re.findall(r"SPEECH OUTPUT: '(.*?)'", read(log))


def stop(process):
    if process.poll() is not None:
        return
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def main():
    binary = sys.argv[1]
    for tool in ("/usr/bin/orca", "openbox", "xdotool"):
        if shutil.which(tool) is None:
            print("orca_speech.py: %s is missing (scripts/setup installs it)" % tool)
            return 77
    failures = []
    started = []
    with tempfile.TemporaryDirectory() as home:
        env = tunzel_home(home)
        orca_log = os.path.join(home, "orca-debug.log")
        room_log = os.path.join(home, "room.log")
        try:
            # The first key xdotool presses moves the server's keyboard to its own device; pressed
            # before openbox starts, no later key finds openbox taking its shortcuts back.
            subprocess.run(["xdotool", "key", "shift"], env=env, timeout=TIMEOUT)
            started.append(subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL))
            with open(os.path.join(home, "orca.out"), "wb") as out:
                orca = subprocess.Popen([sys.executable, "-c", ORCA_WITH_LINE_BUFFERED_LOG, "--replace", "-u", os.path.join(home, "orca-prefs"),
                                         "--debug-file", orca_log], env=env, stdout=out, stderr=out)
            started.append(orca)
            if not wait_until(lambda: "SPEECH: Initialized" in read(orca_log) or orca.poll() is not None):
                print("Orca did not start; it said:", read(os.path.join(home, "orca.out"))[-2000:])
                return 1
            if orca.poll() is not None:
                print("Orca ended at once; it said:", read(os.path.join(home, "orca.out"))[-2000:])
                return 1

            with open(room_log, "wb") as out, open(os.path.join(home, "stderr.log"), "wb") as err:
                program = subprocess.Popen([binary, "--screen-name", "Owner"], env=env, stdout=out, stderr=err)
            started.append(program)
            if not wait_until(lambda: "load [" in read(room_log)):
                print("tunzel did not load; it said:", read(os.path.join(home, "stderr.log")))
                return 1

            def application():
                desktop = pyatspi.Registry.getDesktop(0)
                return next((app for app in children(desktop) if app is not None and app.name == "tunzel"), None)

            app = wait_until(application)
            if app is None:
                print("tunzel is not in the accessibility tree")
                return 1
            chat = wait_until(lambda: next((w for w in children(app) if w.name.startswith("Chat")), None))
            if chat is None:
                print("no chat window among", [(w.getRoleName(), w.name) for w in children(app)])
                return 1

            # The owner types a command into the chat window, as a person at the keyboard does.
            window = subprocess.run(["xdotool", "search", "--sync", "--limit", "1", "--name", "^Chat"], env=env,
                                    capture_output=True, text=True, timeout=TIMEOUT).stdout.split()
            if not window:
                print("xdotool finds no chat window")
                return 1
            subprocess.run(["xdotool", "windowactivate", "--sync", window[0]], env=env, timeout=TIMEOUT)
            subprocess.run(["xdotool", "type", "--delay", "40", ".count"], env=env, timeout=TIMEOUT)
            subprocess.run(["xdotool", "key", "Return"], env=env, timeout=TIMEOUT)
            if not wait_until(lambda: "total mp3s" in read(room_log)):
                failures.append("the room shows no reply to .count: %s" % read(room_log))
            elif not wait_until(lambda: any(REPLY in u for u in utterances(orca_log))):
                failures.append("Orca never said %r" % REPLY)

            def speak_as(name, text):
                """Another member says `text` through the chat window's own dialog; None, or what failed."""
                item = next((d for d in descendants(chat) if d.getRole() == pyatspi.ROLE_MENU_ITEM
                             and d.name.startswith("Speak as Another Member")), None)
                if item is None:
                    return "no menu item Speak as Another Member"
                item.queryAction().doAction(0)
                dialog = wait_until(lambda: next((w for w in children(app)
                                                  if w.name == "Speak as Another Member"), None))
                if dialog is None:
                    return "the dialog Speak as Another Member did not open"
                fields = [d for d in descendants(dialog) if d.getRole() == pyatspi.ROLE_TEXT]
                ok = next((d for d in descendants(dialog) if d.getRole() == pyatspi.ROLE_PUSH_BUTTON
                           and d.name.replace("&", "") == "OK"), None)
                if len(fields) != 2 or ok is None:
                    return "the dialog has fields %s and OK %s" % ([f.name for f in fields], ok)
                fields[0].queryEditableText().setTextContents(name)
                fields[1].queryEditableText().setTextContents(text)
                ok.queryAction().doAction(0)
                line = "%s: %s" % (name, text)
                if not wait_until(lambda: any(line in u for u in utterances(orca_log))):
                    return "Orca never said %r" % line
                return None

            for name, text in (("Bob", "hello everyone"), ("Carol", "that is all")):
                failure = speak_as(name, text)
                if failure:
                    failures.append(failure)
                    break

            # Orca takes the events in their order: once it has said the last line, all that it had
            # to say of the lines before is in its log.
            said = utterances(orca_log)
            for line in (REPLY, MEMBER_LINE):
                times = sum(1 for u in said if line in u)
                if times != 1:
                    failures.append("Orca said %r %d times" % (line, times))
            markup = [u for u in said if "<font" in u or "</" in u or "&lt;" in u or "&#" in u]
            if markup:
                failures.append("Orca said markup: %s" % markup)
            if failures:
                failures.append("all that Orca said: %s" % said)
        finally:
            for process in reversed(started):
                stop(process)
    for failure in failures:
        print(failure)
    if not failures:
        print("Orca said %r and %r once each, as plain text" % (REPLY, MEMBER_LINE))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
