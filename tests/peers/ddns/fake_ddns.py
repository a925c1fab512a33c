#!/usr/bin/python3
"""A dynamic DNS provider for the tests: its check-ip page and its update URL.

  fake_ddns.py --port N --log FILE [--address A]

GET /ip answers "Current IP Address: A" (default 198.51.100.23). Any other
GET is an update: it answers "good A" and appends one line to FILE:
"<path> <user>:<password>" with the HTTP Basic credentials it carried ("-"
when none). Listens on 127.0.0.1; stop it with SIGTERM.
"""

import argparse
import base64
import http.server
import sys


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--log", required=True)
    ap.add_argument("--address", default="198.51.100.23")
    args = ap.parse_args()

    class Handler(http.server.BaseHTTPRequestHandler):
        def answer(self, text):
            body = text.encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            if self.path == "/ip":
                self.answer("Current IP Address: %s\n" % args.address)
                return
            creds = "-"
            auth = self.headers.get("Authorization", "")
            if auth.startswith("Basic "):
                creds = base64.b64decode(auth[6:]).decode("utf-8", "replace")
            with open(args.log, "a") as f:
                f.write("%s %s\n" % (self.path, creds))
            self.answer("good %s\n" % args.address)

        def log_message(self, *a):
            pass

    server = http.server.HTTPServer(("127.0.0.1", args.port), Handler)
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
