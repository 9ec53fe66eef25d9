#!/usr/bin/python3
"""A fake IRC server on loopback, scripted by the test through its standard streams.

Usage: fake_server.py

Listens on a free loopback port and tells it first: {"ev": "listening", "port": N}. It serves one
client at a time (a new connection takes the place of the old one) and reports each line the
client sends: {"ev": "line", "line": "..."}, and each connection: {"ev": "connected"}.
Reads one JSON command per line on standard input:
  {"do": "send", "lines": ["...", ...]}          written at once, each ended with CR LF
  {"do": "flood", "line": "... {n} ...", "rate": 50000, "seconds": 3}
      writes the line (with {n} counting up) `rate` times a second for `seconds`, as fast as the
      client takes them; reports {"ev": "flooded", "sent": count} at the end, or when the client
      is gone or another connection takes its place
  {"do": "drop"}                                 closes the client's connection
  {"do": "deaf"}                                 reads nothing more of the client (until it reconnects)
Standard input ending ends the server.
"""

import json
import os
import select
import socket
import sys
import time


def emit(event, **fields):
    fields["ev"] = event
    sys.stdout.write(json.dumps(fields) + "\n")
    sys.stdout.flush()


class Client:
    def __init__(self, sock):
        self.sock = sock
        self.sock.setblocking(False)
        self.inbox = b""
        self.outbox = bytearray()
        self.deaf = False

    def write(self, data):
        self.outbox += data
        self.flush()

    def flush(self):
        while self.outbox:
            try:
                sent = self.sock.send(self.outbox)
            except BlockingIOError:
                return
            except OSError:
                self.outbox.clear()
                return
            del self.outbox[:sent]


def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    emit("listening", port=listener.getsockname()[1])

    client = None
    pending = b""
    flood = None  # [line, rate, end time, next due, count]
    stdin = sys.stdin.fileno()
    while True:
        readers = [stdin, listener] + ([client.sock] if client and not client.deaf else [])
        writers = [client.sock] if client and client.outbox else []
        timeout = 0.005 if flood else 0.5
        readable, writable, _ = select.select(readers, writers, [], timeout)
        if listener in readable:
            sock, _ = listener.accept()
            if client:
                client.sock.close()
            client = Client(sock)
            emit("connected")
            if flood:
                # A flood is of one connection: the new one starts without it.
                emit("flooded", sent=flood[4])
                flood = None
        if client and client.sock in writable:
            client.flush()
        if client and client.sock in readable:
            try:
                data = client.sock.recv(65536)
            except OSError:
                data = b""
            if not data:
                client.sock.close()
                client = None
                emit("disconnected")
            else:
                client.inbox += data
                while b"\n" in client.inbox:
                    line, client.inbox = client.inbox.split(b"\n", 1)
                    emit("line", line=line.rstrip(b"\r").decode("utf-8", "replace"))
        if flood:
            now = time.monotonic()
            line, rate, end, due, count = flood
            if now >= end or not client:
                emit("flooded", sent=count)
                flood = None
            else:
                # What the client cannot take yet waits, up to a second's worth; the rest is not sent.
                chunk = bytearray()
                while due <= now:
                    if len(client.outbox) + len(chunk) < rate * 64:
                        chunk += (line.replace("{n}", str(count)) + "\r\n").encode("utf-8")
                        count += 1
                    due += 1.0 / rate
                client.write(bytes(chunk))
                flood = [line, rate, end, due, count]
        if stdin in readable:
            chunk = os.read(stdin, 65536)
            if not chunk:
                return 0
            pending += chunk
            while b"\n" in pending:
                command, pending = pending.split(b"\n", 1)
                if not command.strip():
                    continue
                command = json.loads(command.decode("utf-8"))
                what = command["do"]
                if what == "send" and client:
                    client.write(b"".join(l.encode("utf-8", "surrogateescape") + b"\r\n" for l in command["lines"]))
                elif what == "flood" and client:
                    now = time.monotonic()
                    flood = [command["line"], float(command["rate"]), now + float(command["seconds"]), now, 0]
                elif what == "deaf" and client:
                    client.deaf = True
                elif what == "drop" and client:
                    client.sock.close()
                    client = None
                    emit("disconnected")


if __name__ == "__main__":
    sys.exit(main())
