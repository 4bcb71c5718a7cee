#!/usr/bin/env python3
"""Peer side of net_bench: a framed client and echo server in one asyncio loop
on 127.0.0.1, with the engine's 12-byte header (three little-endian words:
0xDEADC0DE, 12, payload length). The client sends its next message when the
echo of the last one arrives. Prints round trips/s with 64-byte payloads and
MB/s (10^6 payload bytes echoed per second, one direction) with 64 KB ones.

usage: net_echo.py [round trips of 64 B] [round trips of 64 KB]
"""
import asyncio
import struct
import sys
import time

MAGIC, HEADER_SIZE = 0xDEADC0DE, 12
WARM_UP = 100


def frame(payload):
    return struct.pack("<III", MAGIC, HEADER_SIZE, len(payload)) + payload


async def read_message(reader):
    magic, header, length = struct.unpack("<III", await reader.readexactly(HEADER_SIZE))
    if magic != MAGIC or header != HEADER_SIZE:
        raise ValueError("bad header")
    return await reader.readexactly(length)


async def echo(reader, writer):
    try:
        while True:
            writer.write(frame(await read_message(reader)))
            await writer.drain()
    except (asyncio.IncompleteReadError, ConnectionResetError):
        pass
    writer.close()


async def rounds(reader, writer, message, count):
    for _ in range(count):
        writer.write(message)
        await writer.drain()
        await read_message(reader)


async def timed(reader, writer, size, count):
    message = frame(b"x" * size)
    await rounds(reader, writer, message, WARM_UP)
    start = time.perf_counter()
    await rounds(reader, writer, message, count)
    return time.perf_counter() - start


async def main(small, large):
    server = await asyncio.start_server(echo, "127.0.0.1", 0)
    port = server.sockets[0].getsockname()[1]
    reader, writer = await asyncio.open_connection("127.0.0.1", port)
    t_small = await timed(reader, writer, 64, small)
    t_large = await timed(reader, writer, 64 * 1024, large)
    print(f"python  64 B: {small} round trips in {t_small:.3f} s: {small / t_small:.0f} round trips/s")
    print(f"python 64 KB: {large} round trips in {t_large:.3f} s: {large * 65536 / t_large / 1e6:.1f} MB/s")
    writer.close()
    await writer.wait_closed()
    server.close()
    await server.wait_closed()


if __name__ == "__main__":
    asyncio.run(main(int(sys.argv[1]) if len(sys.argv) > 1 else 20000,
                     int(sys.argv[2]) if len(sys.argv) > 2 else 2000))
