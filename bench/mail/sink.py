"""SMTP sink for the mail benchmark: takes every message and only counts it, so that the client
is what is measured. Binds 127.0.0.1 port 0 and prints the port on its first line.
Run with Debian's interpreter: /usr/bin/python3 sink.py"""
import asyncio
import sys

from aiosmtpd.smtp import SMTP


class Count:
    def __init__(self):
        self.messages = 0

    async def handle_DATA(self, server, session, envelope):
        self.messages += 1
        return "250 OK"


async def main():
    handler = Count()
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: SMTP(handler, hostname="sink.example"), "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
