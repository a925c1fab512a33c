#!/usr/bin/python3
"""SMTP peer for the mail tests, on aiosmtpd, with AUTH.

  /usr/bin/python3 smtp_peer.py --port N --out DIR --user U --password P
                                [--starttls CERT KEY | --smtps CERT KEY]
                                [--refuse-rcpt-first N] [--refuse-data-marker TEXT]

  --starttls      offers STARTTLS and requires it before AUTH and MAIL.
  --smtps         TLS from the first byte (implicit TLS).
  (neither)       plain, AUTH allowed without TLS.
  --refuse-rcpt-first N
                  the first N RCPT commands are answered 550.
  --refuse-data-marker TEXT
                  a message whose content holds TEXT is answered 554.

Every accepted message goes to DIR/msg-<n>/ (made under another name and
renamed when complete): raw.eml, rcpt.txt (one envelope recipient a line),
mailfrom.txt, headers.txt (each top-level header "Name: value", the value
decoded), body.txt (the decoded text part) and att-<i>-<filename> for each
attachment (decoded bytes). DIR/events.log gets one line per AUTH ("AUTH ok
U", "AUTH fail U"), refused RCPT and refused DATA. DIR/ready appears once the
server listens. Stop it with SIGTERM.
"""

import argparse
import email
import email.header
import email.policy
import os
import signal
import ssl
import sys
import threading
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--user", required=True)
    ap.add_argument("--password", required=True)
    ap.add_argument("--starttls", nargs=2, metavar=("CERT", "KEY"))
    ap.add_argument("--smtps", nargs=2, metavar=("CERT", "KEY"))
    ap.add_argument("--refuse-rcpt-first", type=int, default=0)
    ap.add_argument("--refuse-data-marker", default="")
    args = ap.parse_args()

    lock = threading.Lock()
    state = {"messages": 0, "rcpts": 0}

    def event(line):
        with lock:
            with open(os.path.join(args.out, "events.log"), "a") as f:
                f.write(line + "\n")

    def authenticator(server, session, envelope, mechanism, auth_data):
        if not isinstance(auth_data, LoginPassword):
            event("AUTH fail ?")
            return AuthResult(success=False, handled=False)
        user = auth_data.login.decode("utf-8", "replace")
        ok = auth_data.login == args.user.encode() and auth_data.password == args.password.encode()
        event(("AUTH ok " if ok else "AUTH fail ") + user)
        return AuthResult(success=ok, handled=False)

    def decoded(value):
        parts = []
        for text, charset in email.header.decode_header(value):
            if isinstance(text, bytes):
                parts.append(text.decode(charset or "ascii", "replace"))
            else:
                parts.append(text)
        return "".join(parts)

    def store(envelope):
        with lock:
            state["messages"] += 1
            n = state["messages"]
        tmp = os.path.join(args.out, ".msg-%d" % n)
        os.makedirs(tmp)
        raw = envelope.original_content
        with open(os.path.join(tmp, "raw.eml"), "wb") as f:
            f.write(raw)
        with open(os.path.join(tmp, "rcpt.txt"), "w") as f:
            f.write("".join(r + "\n" for r in envelope.rcpt_tos))
        with open(os.path.join(tmp, "mailfrom.txt"), "w") as f:
            f.write(envelope.mail_from + "\n")
        msg = email.message_from_bytes(raw, policy=email.policy.compat32)
        with open(os.path.join(tmp, "headers.txt"), "w") as f:
            for name, value in msg.items():
                f.write("%s: %s\n" % (name, decoded(value)))
        body = ""
        index = 0
        for part in msg.walk():
            if part.is_multipart():
                continue
            filename = part.get_filename()
            payload = part.get_payload(decode=True) or b""
            if filename:
                filename = decoded(filename)
                with open(os.path.join(tmp, "att-%d-%s" % (index, os.path.basename(filename))), "wb") as f:
                    f.write(payload)
                index += 1
            elif part.get_content_maintype() == "text":
                body += payload.decode(part.get_content_charset() or "ascii", "replace")
        with open(os.path.join(tmp, "body.txt"), "w") as f:
            f.write(body)
        os.rename(tmp, os.path.join(args.out, "msg-%d" % n))

    class Handler:
        async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
            with lock:
                state["rcpts"] += 1
                refuse = state["rcpts"] <= args.refuse_rcpt_first
            if refuse:
                event("RCPT refused " + address)
                return "550 5.1.1 mailbox unavailable"
            envelope.rcpt_tos.append(address)
            return "250 OK"

        async def handle_DATA(self, server, session, envelope):
            if args.refuse_data_marker and args.refuse_data_marker.encode() in envelope.original_content:
                event("DATA refused")
                return "554 5.6.0 message refused"
            store(envelope)
            return "250 OK"

    def context(pair):
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(pair[0], pair[1])
        return ctx

    kwargs = dict(authenticator=authenticator, data_size_limit=256 * 1024 * 1024)
    if args.starttls:
        kwargs.update(tls_context=context(args.starttls), require_starttls=True, auth_require_tls=True)
    elif args.smtps:
        # aiosmtpd counts only STARTTLS as TLS; the whole connection is TLS here.
        kwargs.update(ssl_context=context(args.smtps), auth_require_tls=False)
    else:
        kwargs.update(auth_require_tls=False)
    controller = Controller(Handler(), hostname="127.0.0.1", port=args.port, **kwargs)
    controller.start()
    open(os.path.join(args.out, "ready"), "w").close()

    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *a: done.set())
    signal.signal(signal.SIGINT, lambda *a: done.set())
    while not done.wait(0.5):
        pass
    controller.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
