#!/usr/bin/python3
"""Another user of the Mumble test server, scripted by the test through its standard streams.

Usage: mumble_listener.py MESSAGES_DIR HOST PORT NAME [PASSWORD]

MESSAGES_DIR holds MumbleMessages_pb2.py, compiled by protoc from the room's message definitions.
Reads one JSON command per line on standard input:
  {"do": "make", "path": "Music/Lounge"}          (makes each missing channel of the path)
  {"do": "join", "path": "Music/Lounge"}
  {"do": "say", "text": "..."}                     (to the channel the listener is in)
  {"do": "kick", "name": "Owner", "reason": "...", "ban": false}
  {"do": "move", "name": "Owner", "path": "Music"}
  {"do": "register", "name": "Owner"}             (registers the user by its certificate)
  {"do": "quit"}
and writes one JSON event per line on standard output:
  synced, channel (id, name, parent), user (session, name, channel), removed (session),
  text (actor, name, message, channels), denied (reason), reject (reason), joined (path),
  voice_start (session), voice (session, hz, rms, ms: 100 ms of decoded sound),
  voice_end (session, frames, bytes of Opus, terminated), closed.
Every event carries "t", the wall-clock time it was seen.
The voice is decoded with libopus through ctypes; a transmission ends with the terminator bit
(terminated true) or after half a second without a packet (terminated false).
"""

import ctypes
import json
import math
import os
import select
import socket
import ssl
import struct
import sys
import time

sys.path.insert(0, sys.argv[1])
import MumbleMessages_pb2 as pb  # noqa: E402

TYPES = {
    0: pb.Version, 2: pb.Authenticate, 3: pb.Ping, 4: pb.Reject, 5: pb.ServerSync, 6: pb.ChannelRemove,
    7: pb.ChannelState, 8: pb.UserRemove, 9: pb.UserState, 11: pb.TextMessage, 12: pb.PermissionDenied,
    21: pb.CodecVersion, 24: pb.ServerConfig,
}
NUMBERS = {cls: number for number, cls in TYPES.items()}
RATE = 48000


def emit(event, **fields):
    fields["ev"] = event
    fields["t"] = time.time()
    sys.stdout.write(json.dumps(fields) + "\n")
    sys.stdout.flush()


def read_varint(data, at):
    b = data[at]
    if b & 0x80 == 0:
        return b, at + 1
    if b & 0xC0 == 0x80:
        return ((b & 0x3F) << 8) | data[at + 1], at + 2
    if b & 0xE0 == 0xC0:
        return ((b & 0x1F) << 16) | (data[at + 1] << 8) | data[at + 2], at + 3
    if b & 0xF0 == 0xE0:
        return ((b & 0x0F) << 24) | int.from_bytes(data[at + 1:at + 4], "big"), at + 4
    if b & 0xFC == 0xF0:
        return int.from_bytes(data[at + 1:at + 5], "big"), at + 5
    if b & 0xFC == 0xF4:
        return int.from_bytes(data[at + 1:at + 9], "big"), at + 9
    raise ValueError("varint form %x" % b)


class Decoder:
    """libopus through ctypes: one stereo decoder per speaking session."""

    def __init__(self):
        self.lib = ctypes.CDLL("libopus.so.0")
        self.lib.opus_decoder_create.restype = ctypes.c_void_p
        self.lib.opus_decoder_create.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
        self.lib.opus_decode_float.restype = ctypes.c_int
        self.lib.opus_decode_float.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int,
                                               ctypes.POINTER(ctypes.c_float), ctypes.c_int, ctypes.c_int]
        self.lib.opus_decoder_destroy.argtypes = [ctypes.c_void_p]
        error = ctypes.c_int(0)
        self.state = self.lib.opus_decoder_create(RATE, 2, ctypes.byref(error))
        if not self.state or error.value != 0:
            raise RuntimeError("opus_decoder_create failed: %d" % error.value)
        self.pcm = (ctypes.c_float * (5760 * 2))()

    def decode(self, data):
        n = self.lib.opus_decode_float(self.state, data, len(data), self.pcm, 5760, 0)
        if n < 0:
            return []
        return [(self.pcm[2 * i] + self.pcm[2 * i + 1]) / 2 for i in range(n)]

    def close(self):
        self.lib.opus_decoder_destroy(self.state)


class Transmission:
    def __init__(self, session):
        self.session = session
        self.decoder = Decoder()
        self.buffer = []
        self.frames = 0
        self.bytes = 0
        self.last = time.monotonic()

    def add(self, samples):
        self.last = time.monotonic()
        self.frames += len(samples)
        self.buffer.extend(samples)
        chunk = RATE // 10
        while len(self.buffer) >= chunk:
            part, self.buffer = self.buffer[:chunk], self.buffer[chunk:]
            rms = math.sqrt(sum(s * s for s in part) / len(part))
            crossings = sum(1 for a, b in zip(part, part[1:]) if (a < 0) != (b < 0))
            emit("voice", session=self.session, hz=crossings / 2 / (len(part) / RATE), rms=rms, ms=100)


class Listener:
    def __init__(self, host, port, name, password):
        # MUMBLE_LISTENER_SOURCE: another loopback address to connect from, as a user elsewhere would.
        source = os.environ.get("MUMBLE_LISTENER_SOURCE")
        raw = socket.create_connection((host, port), timeout=30, source_address=(source, 0) if source else None)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        self.sock = context.wrap_socket(raw)
        self.sock.setblocking(False)
        self.name = name
        self.buffer = b""
        self.channels = {}
        self.users = {}
        self.session = None
        self.talking = {}
        self.pending_make = []
        self.last_limited = 0.0
        self.send(pb.Version(version=(1 << 16) | (3 << 8), release="listener", os="test"))
        self.send(pb.Authenticate(username=name, password=password or "", opus=True))
        self.last_ping = time.monotonic()

    def send(self, message):
        # The server drops what exceeds its limit on these without a word: the listener keeps a second
        # and a little between them.
        if type(message) in (pb.ChannelState, pb.UserState, pb.TextMessage):
            wait = self.last_limited + 1.1 - time.monotonic()
            if wait > 0:
                time.sleep(wait)
            self.last_limited = time.monotonic()
        payload = message.SerializeToString()
        data = struct.pack(">HI", NUMBERS[type(message)], len(payload)) + payload
        while data:
            try:
                sent = self.sock.send(data)
                data = data[sent:]
            except (ssl.SSLWantWriteError, BlockingIOError):
                select.select([], [self.sock], [], 1)

    def find(self, path):
        at = 0
        for part in [p for p in path.split("/") if p]:
            children = [cid for cid, c in self.channels.items() if c["parent"] == at and cid != 0 and c["name"] == part]
            if not children:
                return None
            at = children[0]
        return at

    def path_of(self, channel):
        path = []
        while channel:
            path.insert(0, self.channels[channel]["name"])
            channel = self.channels[channel]["parent"]
        return "/".join(path)

    def user_named(self, name):
        for session, user in self.users.items():
            if user["name"] == name:
                return session
        return None

    def make(self, path):
        parts = [p for p in path.split("/") if p]
        for i in range(1, len(parts) + 1):
            sub = "/".join(parts[:i])
            if self.find(sub) is None:
                parent = self.find("/".join(parts[:i - 1]))
                self.send(pb.ChannelState(parent=parent, name=parts[i - 1], temporary=False))
                self.pending_make.append(path)
                return
        emit("made", path=path)

    def command(self, command):
        what = command["do"]
        if what == "make":
            self.make(command["path"])
        elif what == "join":
            self.send(pb.UserState(session=self.session, channel_id=self.find(command["path"])))
        elif what == "say":
            me = self.users.get(self.session, {})
            self.send(pb.TextMessage(channel_id=[me.get("channel", 0)], message=command["text"]))
        elif what == "kick":
            self.send(pb.UserRemove(session=self.user_named(command["name"]), reason=command.get("reason", ""),
                                    ban=command.get("ban", False)))
        elif what == "register":
            self.send(pb.UserState(session=self.user_named(command["name"]), user_id=0))
        elif what == "move":
            self.send(pb.UserState(session=self.user_named(command["name"]), channel_id=self.find(command["path"])))
        elif what == "quit":
            sys.exit(0)

    def frame(self, kind, payload):
        if kind == 1:
            self.voice(payload)
            return
        cls = TYPES.get(kind)
        if cls is None:
            return
        message = cls()
        message.ParseFromString(payload)
        if kind == 5:
            self.session = message.session
            emit("synced", session=message.session, bandwidth=message.max_bandwidth)
            emit("joined", path=self.path_of(self.users.get(self.session, {}).get("channel", 0)))
        elif kind == 7:
            channel = self.channels.setdefault(message.channel_id, {"name": "", "parent": 0})
            if message.HasField("name"):
                channel["name"] = message.name
            if message.HasField("parent"):
                channel["parent"] = message.parent
            emit("channel", id=message.channel_id, name=channel["name"], parent=channel["parent"],
                 temporary=message.temporary)
            for path in list(self.pending_make):
                self.pending_make.remove(path)
                self.make(path)
        elif kind == 6:
            self.channels.pop(message.channel_id, None)
        elif kind == 9:
            user = self.users.setdefault(message.session, {"name": "", "channel": 0})
            if message.HasField("name"):
                user["name"] = message.name
            if message.HasField("channel_id"):
                user["channel"] = message.channel_id
            emit("user", session=message.session, name=user["name"], channel=user["channel"],
                 registered=message.HasField("user_id"))
            if message.session == self.session and message.HasField("channel_id"):
                emit("joined", path=self.path_of(user["channel"]))
        elif kind == 8:
            self.users.pop(message.session, None)
            emit("removed", session=message.session, reason=message.reason, ban=message.ban)
        elif kind == 11:
            sender = self.users.get(message.actor, {}).get("name", "")
            emit("text", actor=message.actor, name=sender, message=message.message,
                 channels=list(message.channel_id))
        elif kind == 12:
            emit("denied", reason=message.reason, type=message.type)
        elif kind == 4:
            emit("reject", reason=message.reason, type=message.type)

    def voice(self, packet):
        header = packet[0]
        if header >> 5 != 4:
            return
        session, at = read_varint(packet, 1)
        _sequence, at = read_varint(packet, at)
        length, at = read_varint(packet, at)
        last = bool(length & 0x2000)
        data = packet[at:at + (length & 0x1FFF)]
        talk = self.talking.get(session)
        if talk is None:
            talk = self.talking[session] = Transmission(session)
            emit("voice_start", session=session)
        if data:
            talk.bytes += len(data)
            talk.add(talk.decoder.decode(bytes(data)))
        if last:
            self.end(session, True)

    def end(self, session, terminated):
        talk = self.talking.pop(session)
        emit("voice_end", session=session, frames=talk.frames, bytes=talk.bytes, terminated=terminated)
        talk.decoder.close()

    def run(self):
        stdin = sys.stdin.fileno()
        pending = b""
        while True:
            readable, _, _ = select.select([self.sock, stdin], [], [], 0.1)
            if self.sock in readable or self.sock.pending():
                try:
                    data = self.sock.recv(65536)
                except (ssl.SSLWantReadError, BlockingIOError):
                    data = None
                if data == b"":
                    emit("closed")
                    return
                if data:
                    self.buffer += data
                    while len(self.buffer) >= 6:
                        kind, length = struct.unpack(">HI", self.buffer[:6])
                        if len(self.buffer) < 6 + length:
                            break
                        payload, self.buffer = self.buffer[6:6 + length], self.buffer[6 + length:]
                        self.frame(kind, payload)
            if stdin in readable:
                chunk = os.read(stdin, 65536)
                if not chunk:
                    return
                pending += chunk
                while b"\n" in pending:
                    line, pending = pending.split(b"\n", 1)
                    if line.strip():
                        self.command(json.loads(line))
            now = time.monotonic()
            for session, talk in list(self.talking.items()):
                if now - talk.last > 0.5:
                    self.end(session, False)
            if now - self.last_ping > 5:
                self.last_ping = now
                self.send(pb.Ping(timestamp=int(now * 1000)))


def main():
    host, port, name = sys.argv[2], int(sys.argv[3]), sys.argv[4]
    password = sys.argv[5] if len(sys.argv) > 5 else None
    Listener(host, port, name, password).run()


if __name__ == "__main__":
    main()
