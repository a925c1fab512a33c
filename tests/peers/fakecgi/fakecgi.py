#!/usr/bin/python3
"""Fake camera CGI: answers the alarm-status query of the maker's cameras.

  /usr/bin/python3 fakecgi.py [--port N] [--value-file PATH] [--log PATH]
                              [--user U --password P]

  --port N        port on 127.0.0.1; 0 (the default) lets the system choose.
  --value-file    file whose first word is the alarm value in hexadecimal,
                  read at every request (missing or empty: 0).
  --log           one line per request is appended: the request path.
  --user/--password
                  when given, requests without HTTP Basic credentials for
                  them get 401.

Once it serves, one line "PORT <n>" goes to standard output (flushed).
GET /vb.htm?...getalarmstatus... answers "alarmstatus=<value>\\n"; any other
path answers 404. Stop it with SIGTERM.
"""

import argparse
import base64
import http.server
import signal
import sys


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--value-file", default="")
    ap.add_argument("--log", default="")
    ap.add_argument("--user", default="")
    ap.add_argument("--password", default="")
    args = ap.parse_args()

    def value():
        if not args.value_file:
            return "0"
        try:
            with open(args.value_file) as f:
                words = f.read().split()
                return words[0] if words else "0"
        except OSError:
            return "0"

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *a):
            pass

        def do_GET(self):
            if args.log:
                with open(args.log, "a") as f:
                    f.write(self.path + "\n")
            if args.user:
                want = "Basic " + base64.b64encode(f"{args.user}:{args.password}".encode()).decode()
                if self.headers.get("Authorization") != want:
                    self.send_response(401)
                    self.send_header("WWW-Authenticate", 'Basic realm="camera"')
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
            if not self.path.startswith("/vb.htm") or "getalarmstatus" not in self.path:
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            body = f"alarmstatus={value()}\n".encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    signal.signal(signal.SIGTERM, lambda *a: sys.exit(0))
    print(f"PORT {server.server_address[1]}", flush=True)
    try:
        server.serve_forever()
    except SystemExit:
        pass
    server.server_close()


if __name__ == "__main__":
    main()
