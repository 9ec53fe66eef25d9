#!/usr/bin/python3
"""Another member of the IRC test network, scripted by the test through its standard streams.

Usage: irc_peer.py HOST PORT NICK [PASSWORD]

Reads one JSON command per line on standard input:
  {"do": "join", "channel": "#x"}
  {"do": "say", "target": "#x", "text": "..."}
  {"do": "action", "target": "#x", "text": "..."}
  {"do": "notice", "target": "#x", "text": "..."}
  {"do": "flood", "target": "#x", "texts": ["...", ...]}   (all written at once)
  {"do": "raw", "line": "MODE #x +l 1"}
  {"do": "quit"}
and writes one JSON event per line on standard output: welcome, join, part, kick, quit, nick, msg
(channel and private messages alike), action, notice, mode, names, nicknameinuse, disconnect.
Standard input ending quits.
"""

import json
import os
import select
import sys

import irc.client

# Lines that are not UTF-8 must not kill the peer; they show up with replacement characters.
irc.client.ServerConnection.buffer_class.errors = "replace"


def emit(event, **fields):
    fields["ev"] = event
    sys.stdout.write(json.dumps(fields) + "\n")
    sys.stdout.flush()


def nick_of(source):
    return source.nick if hasattr(source, "nick") else str(source).split("!")[0]


def main():
    host, port, nick = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    password = sys.argv[4] if len(sys.argv) > 4 else None
    reactor = irc.client.IRC()
    connection = reactor.server()

    def on(event_type, handler):
        connection.add_global_handler(event_type, handler)

    on("welcome", lambda c, e: emit("welcome", nick=c.get_nickname()))
    on("join", lambda c, e: emit("join", nick=nick_of(e.source), channel=e.target))
    on("part", lambda c, e: emit("part", nick=nick_of(e.source), channel=e.target))
    on("kick", lambda c, e: emit("kick", nick=e.arguments[0], channel=e.target))
    on("quit", lambda c, e: emit("quit", nick=nick_of(e.source)))
    on("nick", lambda c, e: emit("nick", old=nick_of(e.source), new=e.target))
    on("pubmsg", lambda c, e: emit("msg", nick=nick_of(e.source), target=e.target, text=e.arguments[0]))
    on("privmsg", lambda c, e: emit("msg", nick=nick_of(e.source), target=e.target, text=e.arguments[0]))
    on("action", lambda c, e: emit("action", nick=nick_of(e.source), target=e.target, text=e.arguments[0]))
    on("pubnotice", lambda c, e: emit("notice", nick=nick_of(e.source), target=e.target, text=e.arguments[0]))
    on("mode", lambda c, e: emit("mode", nick=nick_of(e.source), target=e.target, args=e.arguments))
    on("namreply", lambda c, e: emit("names", channel=e.arguments[1], names=e.arguments[2].split()))
    on("nicknameinuse", lambda c, e: emit("nicknameinuse", nick=e.arguments[0]))
    on("disconnect", lambda c, e: emit("disconnect", reason=e.arguments[0] if e.arguments else ""))

    try:
        connection.connect(host, port, nick, password=password)
    except irc.client.ServerConnectionError as error:
        emit("disconnect", reason=str(error))
        return 1

    pending = b""
    stdin = sys.stdin.fileno()
    while True:
        sockets = [connection.socket] if connection.socket is not None else []
        readable, _, _ = select.select([stdin] + sockets, [], [], 0.5)
        if connection.socket is not None and connection.socket in readable:
            reactor.process_data([connection.socket])
        reactor.process_timeout()
        if stdin not in readable:
            continue
        chunk = os.read(stdin, 65536)
        if not chunk:
            if connection.is_connected():
                connection.quit("done")
            return 0
        pending += chunk
        while b"\n" in pending:
            line, pending = pending.split(b"\n", 1)
            if line.strip():
                if run(connection, json.loads(line.decode("utf-8"))) == "quit":
                    return 0


def run(connection, command):
    what = command["do"]
    if not connection.is_connected():
        emit("error", text="not connected: " + what)
        return None
    if what == "join":
        connection.join(command["channel"])
    elif what == "say":
        connection.privmsg(command["target"], command["text"])
    elif what == "action":
        connection.action(command["target"], command["text"])
    elif what == "notice":
        connection.notice(command["target"], command["text"])
    elif what == "flood":
        for text in command["texts"]:
            connection.privmsg(command["target"], text)
    elif what == "raw":
        connection.send_raw(command["line"])
    elif what == "quit":
        connection.quit("done")
        return "quit"
    return None


if __name__ == "__main__":
    sys.exit(main())
