#!/usr/bin/python3
"""FTP peer for the recording download tests, on pyftpdlib.

  /usr/bin/python3 ftp_peer.py --root DIR --user U --password P [--rate BYTES]

Serves DIR read-only to one account on a free loopback port and prints
"PORT <n>" once it listens. Names are taken literally: a folder named
".\\TestD" holding a file named ".\\\\rec\\x.avi" is what a client asks for
with CWD .\\TestD and RETR .\\\\rec\\x.avi. --rate limits every transfer to
that many bytes a second. Stop it with SIGTERM.
"""

import argparse
import logging
import socket
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--user", required=True)
    p.add_argument("--password", required=True)
    p.add_argument("--rate", type=int, default=0)
    a = p.parse_args()
    logging.basicConfig(level=logging.WARNING)

    auth = DummyAuthorizer()
    auth.add_user(a.user, a.password, a.root, perm="elr")
    handler = type("Handler", (FTPHandler,), {})
    handler.authorizer = auth
    # A refused login is answered at once (pyftpdlib waits 3 s by default).
    handler.auth_failed_timeout = 0.1
    if a.rate > 0:
        dtp = type("Dtp", (ThrottledDTPHandler,), {})
        dtp.read_limit = a.rate
        dtp.write_limit = a.rate
        handler.dtp_handler = dtp

    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("127.0.0.1", 0))
    sock.listen(16)
    server = FTPServer(sock, handler)
    print("PORT %d" % sock.getsockname()[1], flush=True)
    try:
        server.serve_forever(handle_exit=True)
    finally:
        server.close_all()
    return 0


if __name__ == "__main__":
    sys.exit(main())
