#!/usr/bin/env python3
"""Peers of net_hold_bench that keep input unfinished on a server at 127.0.0.1.

  framed PORT COUNT     COUNT connections log in to a framed server, each sends
                        a packet header announcing SIZE bytes and SIZE - 1 of
                        them, then waits (never sending the last byte)
  websocket PORT COUNT  COUNT connections upgrade on a raw WebSocket server,
                        each sends the first PIECE bytes of a binary message in
                        pieces (a frame without FIN), then a continuation frame
                        announcing FRAME bytes with FRAME - 1 of them, then waits
  one PORT              one connection logs in and sends one whole packet of
                        SIZE bytes at once, then waits

Options: --size, --piece, --frame (bytes, default 16 MiB each), --hold (seconds
from the start, default 25). Prints "sent <i> <s>" when connection i has sent
everything, "closed <i> <s>" when the server closed it, and at the end
"open <n> of <COUNT> after <hold> s".
"""
import argparse
import select
import socket
import struct
import sys
import threading
import time

MIB = 1024 * 1024
MAGIC, HEADER_SIZE = 0xDEADC0DE, 12
LOGIN = struct.pack("<IIII", 0x5A4B4C31, 0x0F1E2D3C, 16, 0)
IDENTIFICATION_SIZE, ANSWER_SIZE = 18, 12
UPGRADE = (b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")
CHUNK = MIB
START = time.monotonic()
PRINT_LOCK = threading.Lock()


def say(*words):
    with PRINT_LOCK:
        print(*words, flush=True)


def elapsed():
    return "%.1f" % (time.monotonic() - START)


def read_exactly(s, count):
    data = b""
    while len(data) < count:
        chunk = s.recv(count - len(data))
        if not chunk:
            raise ConnectionError("closed")
        data += chunk
    return data


def read_until(s, marker):
    data = b""
    while marker not in data:
        chunk = s.recv(4096)
        if not chunk:
            raise ConnectionError("closed")
        data += chunk
    return data


def send_zeros(s, count):
    block = bytes(CHUNK)
    while count > 0:
        step = min(count, CHUNK)
        s.sendall(block[:step])
        count -= step


def client_frame_head(opcode, final, length):
    """A masked client frame's header with the 64-bit length and a zero key
    (so the payload goes as it is)."""
    return bytes([(0x80 if final else 0) | opcode, 0x80 | 127]) + struct.pack(">Q", length) + bytes(4)


def log_in(s):
    read_exactly(s, IDENTIFICATION_SIZE)
    s.sendall(LOGIN)
    read_exactly(s, ANSWER_SIZE)


def hold_framed(s, options):
    log_in(s)
    s.sendall(struct.pack("<III", MAGIC, HEADER_SIZE, options.size))
    send_zeros(s, options.size - 1)


def hold_websocket(s, options):
    s.sendall(UPGRADE)
    read_until(s, b"\r\n\r\n")
    s.sendall(client_frame_head(2, False, options.piece))
    send_zeros(s, options.piece)
    s.sendall(client_frame_head(0, True, options.frame))
    send_zeros(s, options.frame - 1)


def send_one(s, options):
    log_in(s)
    s.sendall(struct.pack("<III", MAGIC, HEADER_SIZE, options.size) + bytes(options.size))


def wait_for_close(s, deadline):
    """True when the server closed the connection before the deadline."""
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            return False
        readable, _, _ = select.select([s], [], [], left)
        if readable:
            try:
                if not s.recv(65536):
                    return True
            except OSError:
                return True


def run(index, port, work, options, deadline, open_flags):
    s = socket.create_connection(("127.0.0.1", port))
    try:
        work(s, options)
        say("sent", index, elapsed())
        closed = wait_for_close(s, deadline)
    except OSError:
        closed = True
    if closed:
        say("closed", index, elapsed())
    open_flags[index] = not closed
    s.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["framed", "websocket", "one"])
    parser.add_argument("port", type=int)
    parser.add_argument("count", type=int, nargs="?", default=1)
    parser.add_argument("--size", type=int, default=16 * MIB)
    parser.add_argument("--piece", type=int, default=16 * MIB)
    parser.add_argument("--frame", type=int, default=16 * MIB)
    parser.add_argument("--hold", type=float, default=25.0)
    options = parser.parse_args()
    work = {"framed": hold_framed, "websocket": hold_websocket, "one": send_one}[options.mode]
    count = 1 if options.mode == "one" else options.count
    deadline = START + options.hold
    open_flags = [False] * count
    threads = [threading.Thread(target=run, args=(i, options.port, work, options, deadline, open_flags))
               for i in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    say("open", sum(open_flags), "of", count, "after", "%.0f" % options.hold, "s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
