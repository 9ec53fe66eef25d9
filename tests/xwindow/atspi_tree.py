#!/usr/bin/python3
"""Reads tunzel's windows as a screen reader does, through AT-SPI, and checks them against a table.

Run under tests/support/with_atspi.sh (a session bus, the accessibility bus, an X screen):
    atspi_tree.py TUNZEL_BINARY
Starts tunzel in a folder of its own with three songs, finds its panel and chat window in the
accessibility tree, checks the roles, names, states and actions, presses the action of a file's
entry and waits for the room to announce the song. Prints what differs; exits 0 when nothing does.
"""
import os
import signal
import subprocess
import sys
import tempfile

try:
    import pyatspi
except ImportError:
    print("atspi_tree.py: python3-pyatspi is missing (scripts/setup installs it)")
    sys.exit(77)

from atspi_walk import TIMEOUT, children, descendants, tunzel_home, wait_until


def actions(obj):
    try:
        action = obj.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def showing(obj):
    return obj.getState().contains(pyatspi.STATE_SHOWING)


def check_links(app, chat, transcript):
    """A member says a line with a link: the transcript has it as a child, a link with a press."""
    item = next((d for d in descendants(chat) if d.getRole() == pyatspi.ROLE_MENU_ITEM
                 and d.name.startswith("Speak as Another Member")), None)
    if item is None:
        return ["no menu item Speak as Another Member"]
    item.queryAction().doAction(0)
    dialog = wait_until(lambda: next((w for w in children(app) if w.name == "Speak as Another Member"), None))
    if dialog is None:
        return ["the dialog Speak as Another Member did not open"]
    fields = [d for d in descendants(dialog) if d.getRole() == pyatspi.ROLE_TEXT]
    ok = next((d for d in descendants(dialog) if d.getRole() == pyatspi.ROLE_PUSH_BUTTON
               and d.name.replace("&", "") == "OK"), None)
    if len(fields) != 2 or ok is None:
        return ["the dialog has fields %s and OK %s" % ([f.name for f in fields], ok)]
    fields[0].queryEditableText().setTextContents("Bob")
    fields[1].queryEditableText().setTextContents('see <a href="https://example.org/x">my site</a>')
    ok.queryAction().doAction(0)
    link = wait_until(lambda: next((c for c in children(transcript) if c is not None
                                    and c.getRole() == pyatspi.ROLE_LINK), None))
    if link is None:
        return ["the transcript has no link among %s" % [(c.getRoleName(), c.name) for c in children(transcript)]]
    failures = []
    if (link.name, link.description) != ("my site", "https://example.org/x"):
        failures.append("the link reads %r, %r" % (link.name, link.description))
    if actions(link)[:1] != ["Press"]:
        failures.append("the link's actions: %s" % actions(link))
    return failures


def main():
    binary = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as home:
        env = tunzel_home(home)
        room_log = os.path.join(home, "room.log")
        with open(room_log, "wb") as out, open(os.path.join(home, "stderr.log"), "wb") as err:
            program = subprocess.Popen([binary, "--screen-name", "Owner"], env=env, stdout=out, stderr=err)
        try:
            def room():
                with open(room_log, encoding="utf-8", errors="replace") as log:
                    return log.read()

            if not wait_until(lambda: "load [" in room()):
                print("tunzel did not load; it said:", open(os.path.join(home, "stderr.log")).read())
                return 1

            def application():
                desktop = pyatspi.Registry.getDesktop(0)
                for app in children(desktop):
                    if app is not None and app.name == "tunzel":
                        return app
                return None

            app = wait_until(application)
            if app is None:
                print("tunzel is not in the accessibility tree")
                return 1
            panel = wait_until(lambda: next((w for w in children(app) if w.getRole() == pyatspi.ROLE_PANEL
                                             and w.name == "tunzel"), None))
            if panel is None:
                failures.append("no panel named tunzel among %s" %
                                [(w.getRoleName(), w.name) for w in children(app)])
            else:
                seen = {(c.getRoleName(), c.name): c for c in children(panel)}
                table = [
                    ("push button", "files", True, ["Press"]),
                    ("push button", "coms", True, ["Press"]),
                    ("push button", "ok", True, ["Press"]),
                    ("push button", "exit", True, ["Press"]),
                    ("list", "mp3 files", True, None),
                    ("list", "commands", False, None),
                ]
                for role, name, shown, names in table:
                    obj = seen.get((role, name))
                    if obj is None:
                        failures.append("panel: no %s %r in %s" % (role, name, sorted(seen)))
                        continue
                    if showing(obj) != shown:
                        failures.append("panel: %s %r showing %s" % (role, name, showing(obj)))
                    if names is not None and actions(obj)[:len(names)] != names:
                        failures.append("panel: %s %r actions %s" % (role, name, actions(obj)))
                files = seen.get(("list", "mp3 files"))
                if files is not None:
                    items = children(files)
                    names = [item.name for item in items]
                    if names != ["abba.mp3", "cher.mp3", "queen.mp3"]:
                        failures.append("mp3 files: items %s" % names)
                    cher = next((item for item in items if item.name == "cher.mp3"), None)
                    if cher is not None:
                        if cher.getRole() != pyatspi.ROLE_LIST_ITEM or actions(cher)[:1] != ["Press"]:
                            failures.append("cher.mp3: %s with actions %s" % (cher.getRoleName(), actions(cher)))
                        else:
                            cher.queryAction().doAction(0)
                            if not wait_until(lambda: "cher" in room().split("load [", 1)[-1]):
                                failures.append("pressing cher.mp3 played nothing; the room: %s" % room())

            chat = next((w for w in children(app) if w.name.startswith("Chat")), None)
            if chat is None:
                failures.append("no chat window among %s" % [(w.getRoleName(), w.name) for w in children(app)])
            else:
                fields = {(d.getRoleName(), d.name): d for d in descendants(chat)}
                for role, name in (("text", "message"), ("text", "keyword"), ("list", "members"), ("text", "room")):
                    if (role, name) not in fields:
                        failures.append("chat window: no %s %r" % (role, name))
                transcript = fields.get(("text", "room"))
                if transcript is not None:
                    state = transcript.getState()
                    if state.contains(pyatspi.STATE_EDITABLE) or not state.contains(pyatspi.STATE_READ_ONLY):
                        failures.append("the transcript is editable")
                    try:
                        transcript.queryEditableText()
                        failures.append("the transcript offers EditableText")
                    except NotImplementedError:
                        pass
                    failures.extend(check_links(app, chat, transcript))
        finally:
            program.send_signal(signal.SIGTERM)
            try:
                program.wait(timeout=30)
            except subprocess.TimeoutExpired:
                program.kill()
                program.wait()
    for failure in failures:
        print(failure)
    if not failures:
        print("the panel, its lists and items, and the chat window's fields read as the table says; "
              "cher.mp3's press played it; a member's link is a link of the transcript")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
