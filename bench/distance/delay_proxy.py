#!/usr/bin/env python3
"""A TCP proxy on 127.0.0.1 that puts a mail server at a distance: every byte is held for half
of the chosen round trip on its way in each direction, as a link to a server far away would
(the kernel here has no netem to do it). Bandwidth is not limited; order is kept.

    delay_proxy.py RTT_MS TARGET_PORT [PORTFILE]

It listens on a port the system chooses and writes that port (to PORTFILE, or to stdout), then
serves until it is ended. Each connection gets its own connection to 127.0.0.1:TARGET_PORT."""
import asyncio
import os
import socket
import sys
import time

rtt_ms, target_port = float(sys.argv[1]), int(sys.argv[2])
portfile = sys.argv[3] if len(sys.argv) > 3 else None
half = rtt_ms / 2000.0


def no_delay(writer):
    sock = writer.get_extra_info('socket')
    if sock is not None:
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)


async def pump(reader, writer):
    """Reads what comes and writes each piece half a round trip after it arrived."""
    queue = asyncio.Queue()

    async def deliver():
        while True:
            due, data = await queue.get()
            if data is None:
                break
            wait = due - time.monotonic()
            if wait > 0:
                await asyncio.sleep(wait)
            writer.write(data)
            await writer.drain()
        if writer.can_write_eof():
            writer.write_eof()

    sender = asyncio.ensure_future(deliver())
    try:
        while True:
            data = await reader.read(256 * 1024)
            if not data:
                break
            queue.put_nowait((time.monotonic() + half, data))
    except ConnectionError:
        pass
    queue.put_nowait((time.monotonic() + half, None))
    try:
        await sender
    except ConnectionError:
        pass


async def serve(client_reader, client_writer):
    try:
        server_reader, server_writer = await asyncio.open_connection('127.0.0.1', target_port)
    except OSError:
        client_writer.close()
        return
    no_delay(client_writer)
    no_delay(server_writer)
    await asyncio.gather(pump(client_reader, server_writer), pump(server_reader, client_writer),
                         return_exceptions=True)
    for w in (client_writer, server_writer):
        w.close()


async def main():
    server = await asyncio.start_server(serve, '127.0.0.1', 0)
    port = server.sockets[0].getsockname()[1]
    if portfile:
        with open(portfile + '.tmp', 'w') as f:
            f.write('%d\n' % port)
        os.replace(portfile + '.tmp', portfile)
    else:
        print(port, flush=True)
    async with server:
        await server.serve_forever()


asyncio.run(main())
