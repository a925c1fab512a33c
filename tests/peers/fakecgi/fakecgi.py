#!/usr/bin/python3
"""Fake camera CGI: one of the maker's cameras on loopback, speaking its vb.htm and
admin.cgi parameters from a key/value store, taking uploads and serving downloads.

  /usr/bin/python3 fakecgi.py [--port N] [--log PATH] [--store PATH]
        [--user U --password P] [--auth basic|digest]
        [--model PRODUCTMODEL] [--set KEY=VALUE ...] [--mode-file PATH]
        [--files DIR] [--upload-dir DIR] [--value-file PATH]

  --port N        port on 127.0.0.1; 0 (the default) lets the system choose.
  --log PATH      every request is appended as it came: its raw request line
                  (tabs and all), then each header line indented by two blanks;
                  an upload adds "  [upload NAME BYTES]".
  --store PATH    the key/value store is written here ("key=value" lines, sorted)
                  after every request that changed it.
  --user/--password
                  when given, CGI requests and uploads need these credentials:
                  a request without an Authorization header gets a 401 challenge,
                  and vb.htm's own "user" and "pwd" parameters must match too.
  --auth          the scheme of the challenge: basic (default) or digest (MD5).
  --model         the product model; its last letter makes the platform (A Amba,
                  B Hisi, anything else TI). Default "IPCAM2361".
  --set KEY=VALUE sets a store value at start (repeatable).
  --unset KEY     leaves a key out of the store at start (repeatable).
  --mode-file     read at every request; each line "MODE [TEXT]": the first line
                  whose TEXT occurs in the raw request line (no TEXT: every
                  request) picks how the camera answers once credentials passed:
                    ok        normal answers
                    401       the 401 page with status 401
                    401-200   the 401 page with status 200
                    404       the 404 page with status 404
                    404-200   the 404 page with status 200
                    500       status 500
                    slow      the answer in three pieces 0.3 s apart
                    stall     nothing for 30 s
                    late      the normal answer after 3 s
                    cut       half the announced body, then the connection closes
                    md5       an upload is answered "200 OK" with the checksum complaint
  --files DIR     downloads: dw=logdb is DIR/logdb, dw=cfg DIR/cfg, dw=file&path=P
                  DIR/file/P, dw=sd&file=N DIR/sd/N (missing: 404).
  --upload-dir    uploaded files are saved here under their part's file name.
  --value-file    the alarm query (getalarmstatus) answers "alarmstatus=<first word
                  of the file>" (missing or empty: 0).

Once it serves, one line "PORT <n>" goes to standard output (flushed). Stop it
with SIGTERM.

vb.htm: "paratest=KEY" reads answer "OK KEY=VALUE" lines for the keys the store
has (others are left out); "KEY=VALUE" writes are applied and answered "OK KEY";
commands (testsmtp, adduser, deluser, paradefaultcmd, ...) get their "OK ..."
answers. Items are separated by "&"; tabs around an item are ignored. Values are
percent-decoded ("+" stays "+"). Inside "page=alarm.N" the action keys are stored
with the suffix ".N", inside "page=schedule.K" the day texts under the schedule's
key name, and the platform's write keys are stored under the names the readers ask
for (maintextenable as textenable1.0, alarmdienable as exttriggerinput, ...).
admin.cgi: action=get.video.general and action=set.video.general.
operator.cgi: action=get.event.io answers "io_relayoutput_properties_idlestate[0]=V;"
with the stored value of io_relayoutput_properties_idlestate_0 as it is (quotes and
all; no line when the key is not stored); action=set.event.io stores its io_ keys.
"""

import argparse
import base64
import hashlib
import os
import secrets
import signal
import socketserver
import sys
import threading
import time
import urllib.parse

PAGE_401 = b"<html><head><title>401 Unauthorized</title></head><body><h1>401 Unauthorized</h1></body></html>\n"
PAGE_404 = b"<html><head><title>404 Not Found</title></head><body><h1>404 Not Found</h1></body></html>\n"
PAGE_500 = b"<html><head><title>500 Internal Server Error</title></head><body></body></html>\n"

# Schedule key names by kind (page=schedule.K).
SCHEDULE_KEYS = {0: "recordsd_sche", 1: "recordnas_sche", 2: "liasche", 3: "audioin_sche",
                 4: "alarmdi_sche", 5: "liasche", 6: "alarmpir_sche", 7: "record_snapshot_sche"}

# Action keys of an alarm kind: stored as KEY.N inside page=alarm.N.
ALARM_ACTION_KEYS = {"exttriggeroutput", "aftpenable", "ftpfileformat", "asmtpenable", "attfileformat",
                     "alarmlocalstorage", "sdaenable", "sdfileformat", "alarmaudioplay", "alarmaudiofile",
                     "buzzenable", "alarmsipphone", "notifyenable", "alarmnasstorage", "nasfileformat",
                     "alarmduration", "aviduration", "alarmprecordtime", "asmtpattach", "ajpgsavestream",
                     "alarmsnapinterval", "alarmsnapunit"}

# Keys an alarm page writes under one name and the readers ask under another.
ALARM_WRITE_NAMES = {"alarmaudioinenable": "audioalarm", "alarmdienable": "exttriggerinput",
                     "alarmtamperenable": "tamperenable"}

# The Amba/Hisi overlay writer's keys (main/sub/third prefix) as the reader asks for them.
OSD_NAMES = {"textenable": "textenable1", "textposition": "textposition1", "overlaytext": "overlaytext1",
             "dateposition": "dateposition", "dateformat": "dateformat", "datestampenable": "datestampenable1"}
OSD_STREAMS = {"main": 0, "sub": 1, "third": 2}

# Commands answered "OK <name>".
COMMANDS = {"ipcamrestartcmd", "paradefaultcmd", "eraseoem", "brushon", "brushoff", "testsmtp"}


def defaults(model, port):
    d = {
        "productmodel": model, "title": "FakeCam", "oemmodel": "OEM1", "softversion": "1.2.3.60",
        "deviceversion": "2.0", "kernalversion": "2.6.37",
        "dhcpenable": "0", "netip": "127.0.0.1", "netmask": "255.255.255.0", "gateway": "192.168.1.1",
        "dnsip": "8.8.8.8", "macaddress": "00:11:22:33:44:55", "httpport": str(port), "onvifport": "8999",
        "mainrtspport": "554", "subrtspport": "555",
        "wifissid": "home", "wifimode": "0", "wifiencrypt": "0", "wifidhcp": "1",
        "ddnsenable": "0", "ddnsdomain": "", "ddnsusername": "", "ddnspassword": "", "ddnshost": "",
        "smtpuser": "", "smtppwd": "", "smtpsender": "", "smtpip": "", "smtpport": "25", "emailuser": "",
        "ftpip": "", "ftpipport": "21", "ftpuser": "", "ftppath": "", "ftppassword": "",
        "scanupnp": "0", "upnpname": "cam", "upnpenable": "0", "upnptype": "0", "upnphttpport": "0",
        "upnpstatushttp": "0", "upnprtspport": "0", "upnpstatusrtsp": "0",
        "date": "2024/01/02", "time": "12:00:00", "daylight": "0", "sntpip": "pool.ntp.org",
        "timezone": "UTC-8", "zonename": "CHN",
        "user.0": "admin", "authority.0": "2", "maxconn": "10", "curmaxconn": "1",
        "enablesubstream": "1", "enablethirdstream": "0",
        "maincodec": "0", "framerate1": "24", "bitrate1": "4096", "ratecontrol1": "1", "ipratio1": "50",
        "h264priprofile": "1", "maincodecres": "5",
        "subcodec": "0", "framerate2": "14", "bitrate2": "512", "ratecontrol2": "0", "ipratio2": "30",
        "h264secprofile": "0", "subcodecres": "1",
        "thirdcodec": "0", "framerate3": "9", "bitrate3": "256", "ratecontrol3": "0", "ipratio3": "20",
        "h264thirdprofile": "0", "exposurectrl": "1",
        "media_profile_resolution_width_0": "1920", "media_profile_resolution_height_0": "1080",
        "media_profile_resolution_width_1": "640", "media_profile_resolution_height_1": "360",
        "media_profile_resolution_width_2": "320", "media_profile_resolution_height_2": "180",
        "audioenable": "1", "audiomode": "0", "encoding": "0", "samplerate": "8000", "audioinvolume": "50",
        "audiooutvolume": "50", "alarmlevel": "30", "speex": "0", "audioagc": "0",
        "blc": "0", "backlight": "1", "colorkiller": "0", "nfltctrl": "0", "tnfltctrl": "0", "localdisplay": "0",
        "mirctrl": "0", "modestarthour": "6", "modestartminute": "0", "modestophour": "18",
        "modestopminute": "0", "wdrenable": "0", "wdrlevel": "0", "lighttype": "0",
        "exposelevel": "3", "exposetime": "4", "exposelevel0": "3", "exposetime0": "4",
        "brightness": "128", "contrast": "128", "saturation": "128", "sharpness": "128", "nflevel": "128",
        "ptzprotocol": "0", "ptzbaudrate": "2", "zoompos": "0", "chipninterface": "31",
        "motionenable": "0", "motionsensitivity": "5", "motionmap": "0" * 16,
        "sdinsert": "1", "sdtotalsize": "30000", "sdfreesize": "20000",
        "recordstoragetype": "1", "recordframetype": "0", "nasrecordframetype": "0", "sdfilemaxsize": "100",
        "nasfilemaxsize": "200", "pbfiletotalpage": "2", "pbpage.0": "a.avi;b.avi", "pbpage.1": "c.avi",
        "pbcurtimepos": "20240102120000",
    }
    for n in range(1, 5):
        for k, v in (("maskenable", "0"), ("maskleft", "0"), ("masktop", "0"), ("maskright", "0"),
                     ("maskbottom", "0"), ("masktype", "1")):
            d[f"{k}{n}"] = v
    for i in range(3):
        for k, v in (("textenable1", "1"), ("textposition1", "0"), ("overlaytext1", "Cam"),
                     ("dateposition", "1"), ("dateformat", "0"), ("datestampenable1", "1")):
            d[f"{k}.{i}"] = v
    return d


def decode(text):
    """Percent-decoding only: "+" is a plus sign."""
    return urllib.parse.unquote_to_bytes(text).decode("utf-8", "surrogateescape")


class Camera:
    def __init__(self, args, port):
        self.args = args
        self.port = port
        self.lock = threading.Lock()
        self.model = args.model
        self.preset = {}
        for item in args.set:
            k, _, v = item.partition("=")
            self.preset[k] = v
        self.unset = set(args.unset)
        self.reset()
        self.nonces = set()
        self.passwords = {}
        self.write_store()

    def reset(self):
        self.store = defaults(self.model, self.port)
        self.store.update(self.preset)
        for k in self.unset:
            self.store.pop(k, None)

    def write_store(self):
        if not self.args.store:
            return
        tmp = self.args.store + ".tmp"
        with open(tmp, "w", encoding="utf-8", errors="surrogateescape") as f:
            for k in sorted(self.store):
                f.write(f"{k}={self.store[k]}\n")
        os.replace(tmp, self.args.store)

    def mode(self, request_line):
        if not self.args.mode_file:
            return "ok"
        try:
            with open(self.args.mode_file, encoding="utf-8", errors="surrogateescape") as f:
                lines = f.read().splitlines()
        except OSError:
            return "ok"
        for line in lines:
            mode, _, text = line.strip().partition(" ")
            if mode and (not text or text in request_line):
                return mode
        return "ok"

    # ---- vb.htm ----------------------------------------------------------
    def vb(self, query):
        """Applies one vb.htm query; returns (answer text, whether the store changed)."""
        out = []
        page = ""
        changed = False
        for raw in query.split("&"):
            item = raw.strip(" \t")
            if not item:
                continue
            key, eq, value_raw = item.partition("=")
            key = decode(key)
            if not eq:
                changed |= self.command(key, out)
                continue
            if key in ("user", "pwd", "language"):
                continue
            if key == "paratest":
                name = decode(value_raw)
                if name in self.store:
                    out.append(f"OK {name}={self.store[name]}")
                continue
            if key == "page":
                page = decode(value_raw)
                continue
            changed |= self.write(key, value_raw, page, out)
        return "".join(line + "\n" for line in out), changed

    def command(self, key, out):
        if key == "getalarmstatus":
            out.append(f"alarmstatus={self.alarm_value()}")
            return False
        if key == "PBFileTotalPage":
            out.append(f"OK pbfiletotalpage={self.store.get('pbfiletotalpage', '0')}")
            return False
        if key == "PBCurTimePos":
            out.append(f"OK pbcurtimepos={self.store.get('pbcurtimepos', '')}")
            return False
        if key == "testsmtp":
            out.append("OK testsmtp" if self.store.get("smtpip") else "NG testsmtp")
            return False
        if key == "paradefaultcmd":
            self.reset()
            out.append("OK paradefaultcmd")
            return True
        if key in COMMANDS:
            out.append(f"OK {key}")
            self.store["lastcommand"] = key
            return True
        out.append(f"NG {key}")
        return False

    def write(self, key, value_raw, page, out):
        value = decode(value_raw)
        store = self.store
        if key == "adduser":
            parts = [decode(p) for p in value_raw.split(":")]
            if len(parts) < 3:
                out.append("NG adduser")
                return False
            name, password, authority = parts[0], parts[1], parts[2]
            slot = next((n for n in range(10) if store.get(f"user.{n}") == name), None)
            if slot is None:
                slot = next((n for n in range(10) if f"user.{n}" not in store), None)
            if slot is None:
                out.append("NG adduser")
                return False
            store[f"user.{slot}"] = name
            store[f"authority.{slot}"] = authority
            self.passwords[name] = password
            store[f"password.{slot}"] = password
            out.append("OK adduser")
            return True
        if key == "deluser":
            for n in range(10):
                if store.get(f"user.{n}") == value:
                    for k in (f"user.{n}", f"authority.{n}", f"password.{n}"):
                        store.pop(k, None)
                    out.append("OK deluser")
                    return True
            out.append("NG deluser")
            return False
        if key == "upnpinfo":
            parts = value_raw.split(":", 4)
            for k, v in zip(("upnpenable", "upnptype", "upnphttpport", "upnprtspport", "upnpname"), parts):
                store[k] = decode(v)
            out.append("OK upnpinfo")
            return True
        if key == "ipncptz":
            if value_raw.startswith("zoompos="):
                store["zoompos"] = decode(value_raw[len("zoompos="):])
            else:
                store["ipncptz"] = value_raw
            out.append("OK ipncptz")
            return True
        if key == "PBFilePageIndex":
            name = store.get(f"pbpage.{value}")
            if name is not None:
                out.append(f"OK pbfilepageindex={name}")
            return False
        if key == "PBCurTimePos":
            out.append(f"OK pbcurtimepos={store.get('pbfileinfo.' + value, value + ';file.avi')}")
            return False
        renames = {"newdate": "date", "newtime": "time", "newwifissid": "wifissid"}
        key = renames.get(key, key)
        if page.startswith("alarm."):
            n = page[len("alarm."):]
            if key == "notify":
                parts = value_raw.split(":", 2)
                for k, v in zip(("notifyuser", "notifypwd", "notifyurl"), parts):
                    store[f"{k}.{n}"] = decode(v)
                out.append("OK notify")
                return True
            if key in ALARM_ACTION_KEYS:
                key = f"{key}.{n}"
            key = ALARM_WRITE_NAMES.get(key, key)
        elif page.startswith("schedule."):
            kind = int(page[len("schedule."):] or "-1")
            if key == "liasche" and kind in SCHEDULE_KEYS and value:
                key = f"{SCHEDULE_KEYS[kind]}.{value[0]}"
        elif page == "sdrecordset":
            if store.get("recordstoragetype") == "0" and key in ("sdfilemaxsize", "recordframetype"):
                key = {"sdfilemaxsize": "nasfilemaxsize", "recordframetype": "nasrecordframetype"}[key]
        elif key in ("lische", "liasche") and value:
            key = f"{key}.{value[0]}"
        for prefix, stream in OSD_STREAMS.items():
            rest = key[len(prefix):]
            if key.startswith(prefix) and rest in OSD_NAMES:
                key = f"{OSD_NAMES[rest]}.{stream}"
                break
        store[key] = value
        out.append(f"OK {key}")
        return True

    def alarm_value(self):
        if not self.args.value_file:
            return "0"
        try:
            with open(self.args.value_file) as f:
                words = f.read().split()
                return words[0] if words else "0"
        except OSError:
            return "0"

    # ---- admin.cgi -------------------------------------------------------
    def apply_action(self, query, set_action, keep=lambda key: True):
        """The query's action, and whether its other items (those keep takes)
        went into the store: they do only behind action=set_action."""
        action = ""
        changed = False
        for item in (i.strip(" \t") for i in query.split("&")):
            if not item:
                continue
            key, _, value = item.partition("=")
            key, value = decode(key), decode(value)
            if key == "action":
                action = value
            elif action == set_action and keep(key):
                self.store[key] = value
                changed = True
        return action, changed

    def admin(self, query):
        action, changed = self.apply_action(query, "set.video.general")
        if action == "get.video.general":
            lines = []
            for i in range(3):
                for dim in ("width", "height"):
                    v = self.store.get(f"media_profile_resolution_{dim}_{i}")
                    if v is not None:
                        lines.append(f"media_profile_resolution_{dim}[{i}] = '{v}';\n")
            return "".join(lines), False
        if action == "set.video.general":
            return "OK set.video.general\n", changed
        return "NG action\n", False


    # ---- operator.cgi ----------------------------------------------------
    def operator(self, query):
        action, changed = self.apply_action(query, "set.event.io", lambda key: key.startswith("io_"))
        if action == "get.event.io":
            value = self.store.get("io_relayoutput_properties_idlestate_0")
            lines = "io_relayoutput_properties_enable[0]='1';\n"
            if value is not None:
                lines += f"io_relayoutput_properties_idlestate[0]={value};\n"
            return lines, False
        if action == "set.event.io":
            return "OK set.event.io\n", changed
        return "NG action\n", False


class Handler(socketserver.StreamRequestHandler):
    camera = None

    def handle(self):
        while True:
            line = self.rfile.readline(65536)
            if not line:
                return
            head = [line.rstrip(b"\r\n")]
            while True:
                h = self.rfile.readline(65536)
                if not h or h in (b"\r\n", b"\n"):
                    break
                head.append(h.rstrip(b"\r\n"))
            if not self.serve(head):
                return

    def log(self, lines):
        args = self.camera.args
        if not args.log:
            return
        with open(args.log, "ab") as f:
            f.write(b"".join([lines[0] + b"\n"] + [b"  " + h + b"\n" for h in lines[1:]]))

    def send(self, status, body, extra=(), mode="ok", close=False):
        reason = {200: "OK", 400: "Bad Request", 401: "Unauthorized", 404: "Not Found",
                  411: "Length Required", 500: "Internal Server Error"}.get(status, "Status")
        headers = [f"HTTP/1.1 {status} {reason}", "Content-Type: text/html",
                   f"Content-Length: {len(body)}"] + list(extra)
        if close or mode == "cut":
            headers.append("Connection: close")
        data = ("\r\n".join(headers) + "\r\n\r\n").encode()
        try:
            if mode == "slow":
                self.wfile.write(data)
                self.wfile.flush()
                third = max(1, len(body) // 3)
                for i in range(0, len(body), third):
                    time.sleep(0.3)
                    self.wfile.write(body[i:i + third])
                    self.wfile.flush()
            elif mode == "cut":
                self.wfile.write(data + body[:len(body) // 2])
                self.wfile.flush()
                return False
            else:
                self.wfile.write(data + body)
                self.wfile.flush()
        except OSError:
            return False
        return not close

    def challenge(self):
        args = self.camera.args
        if args.auth == "digest":
            nonce = secrets.token_hex(16)
            with self.camera.lock:
                self.camera.nonces.add(nonce)
            value = f'Digest realm="camera", nonce="{nonce}", qop="auth", algorithm=MD5'
        else:
            value = 'Basic realm="camera"'
        return self.send(401, PAGE_401, [f"WWW-Authenticate: {value}"])

    def authorised(self, method, headers):
        args = self.camera.args
        if not args.user:
            return True
        value = headers.get("authorization", "")
        if value.startswith("Basic "):
            want = base64.b64encode(f"{args.user}:{args.password}".encode()).decode()
            return value[6:].strip() == want
        if value.startswith("Digest ") and args.auth == "digest":
            params = {}
            for part in value[7:].split(","):
                k, _, v = part.strip().partition("=")
                params[k] = v.strip('"')
            with self.camera.lock:
                known = params.get("nonce") in self.camera.nonces
            if not known or params.get("username") != args.user:
                return False

            def md5(s):
                return hashlib.md5(s.encode("utf-8", "surrogateescape")).hexdigest()
            ha1 = md5(f"{args.user}:{params.get('realm', '')}:{args.password}")
            ha2 = md5(f"{method}:{params.get('uri', '')}")
            want = md5(f"{ha1}:{params['nonce']}:{params.get('nc', '')}:{params.get('cnonce', '')}:"
                       f"{params.get('qop', '')}:{ha2}")
            return params.get("response") == want
        return False

    def serve(self, head):
        self.log(head)
        request_line = head[0].decode("utf-8", "surrogateescape")
        headers = {}
        for h in head[1:]:
            k, _, v = h.decode("utf-8", "surrogateescape").partition(":")
            headers[k.strip().lower()] = v.strip()
        words = request_line.split(" ")
        if len(words) < 3 or not words[0] or not words[1]:
            return self.send(400, b"bad request line\n", close=True)
        method, target = words[0], words[1]
        path, _, query = target.partition("?")
        camera = self.camera
        legacy = path == "/vb.htm" and "getalarmstatus" in query
        download = path == "/dataloader.cgi" and "dw=" in query and method == "GET"
        if method == "POST":
            return self.upload(request_line, headers)
        if not download and not self.authorised(method, headers):
            return self.challenge()
        mode = camera.mode(request_line)
        if mode == "stall":
            time.sleep(30)
            return False
        if mode == "late":
            time.sleep(3)
        if mode in ("401", "401-200"):
            return self.send(401 if mode == "401" else 200, PAGE_401)
        if mode in ("404", "404-200"):
            return self.send(404 if mode == "404" else 200, PAGE_404)
        if mode == "500":
            return self.send(500, PAGE_500)
        if download:
            return self.download(query, mode)
        if path == "/vb.htm":
            args = camera.args
            if args.user and not legacy and not self.query_credentials_match(query):
                return self.send(401, PAGE_401)
            with camera.lock:
                text, changed = camera.vb(query)
                if changed:
                    camera.write_store()
            if legacy:
                return self.send(200, text.encode(), ["Content-Type: text/plain"], mode)
            return self.send(200, text.encode("utf-8", "surrogateescape"), (), mode)
        if path == "/cgi-bin/admin/admin.cgi":
            with camera.lock:
                text, changed = camera.admin(query)
                if changed:
                    camera.write_store()
            return self.send(200, text.encode(), (), mode)
        if path == "/cgi-bin/operator/operator.cgi":
            with camera.lock:
                text, changed = camera.operator(query)
                if changed:
                    camera.write_store()
            return self.send(200, text.encode(), (), mode)
        return self.send(404, PAGE_404)

    def query_credentials_match(self, query):
        """vb.htm's own user and pwd parameters, when sent, must be the camera's."""
        args = self.camera.args
        given = {}
        for raw in query.split("&"):
            key, eq, value = raw.strip(" \t").partition("=")
            if eq and key in ("user", "pwd"):
                given[key] = decode(value)
        if not given:
            return True
        return given.get("user") == args.user and given.get("pwd") == args.password

    def download(self, query, mode):
        args = self.camera.args
        params = dict(urllib.parse.parse_qsl(query, keep_blank_values=True))
        kind = params.get("dw", "")
        rel = {"logdb": "logdb", "cfg": "cfg"}.get(kind)
        if kind == "file":
            rel = os.path.join("file", params.get("path", ""))
        elif kind == "sd":
            rel = os.path.join("sd", params.get("file", ""))
        if not args.files or not rel or ".." in rel.split(os.sep):
            return self.send(404, PAGE_404)
        full = os.path.join(args.files, rel)
        try:
            with open(full, "rb") as f:
                body = f.read()
        except OSError:
            return self.send(404, PAGE_404)
        return self.send(200, body, ["Content-Type: application/octet-stream"], mode)

    def upload(self, request_line, headers):
        args = self.camera.args
        if args.user:
            want = "Basic " + base64.b64encode(f"{args.user}:{args.password}".encode()).decode()
            if headers.get("authorization") != want:
                return self.send(401, PAGE_401, close=True)
        if "content-length" not in headers:
            return self.send(411, b"length required\n", close=True)
        length = int(headers["content-length"])
        body = self.rfile.read(length)
        ctype = headers.get("content-type", "")
        boundary = ctype.partition("boundary=")[2].encode()
        name, data = None, None
        start = b"--" + boundary + b"\r\n"
        end = b"\r\n--" + boundary + b"--\r\n"
        if boundary and len(body) == length and body.startswith(start) and body.endswith(end):
            part_head, sep, rest = body[len(start):].partition(b"\r\n\r\n")
            if sep:
                data = rest[:-len(end)]
                for h in part_head.split(b"\r\n"):
                    text = h.decode("utf-8", "surrogateescape")
                    if text.lower().startswith("content-disposition:") and 'filename="' in text:
                        name = text.split('filename="', 1)[1].rsplit('"', 1)[0]
        if name is None or data is None:
            return self.send(400, b"bad multipart body\n", close=True)
        if args.log:
            with open(args.log, "ab") as f:
                f.write(f"  [upload {name} {len(data)}]\n".encode("utf-8", "surrogateescape"))
        if args.upload_dir:
            safe = os.path.basename(name) or "upload"
            with open(os.path.join(args.upload_dir, safe), "wb") as f:
                f.write(data)
        mode = self.camera.mode(request_line)
        if mode == "stall":
            time.sleep(30)
            return False
        if mode == "500":
            return self.send(500, PAGE_500, close=True)
        if mode == "md5":
            return self.send(200, b"Md5 mismatch\n", close=True)
        return self.send(200, b"Upload succeeded\n", close=True)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--log", default="")
    ap.add_argument("--store", default="")
    ap.add_argument("--user", default="")
    ap.add_argument("--password", default="")
    ap.add_argument("--auth", choices=("basic", "digest"), default="basic")
    ap.add_argument("--model", default="IPCAM2361")
    ap.add_argument("--set", action="append", default=[])
    ap.add_argument("--unset", action="append", default=[])
    ap.add_argument("--mode-file", default="")
    ap.add_argument("--files", default="")
    ap.add_argument("--upload-dir", default="")
    ap.add_argument("--value-file", default="")
    args = ap.parse_args()

    server = Server(("127.0.0.1", args.port), Handler)
    port = server.server_address[1]
    Handler.camera = Camera(args, port)
    signal.signal(signal.SIGTERM, lambda *a: sys.exit(0))

    # A test that dies without stopping us must not leave a camera running.
    parent = os.getppid()

    def watch_parent():
        while os.getppid() == parent:
            time.sleep(0.5)
        os.kill(os.getpid(), signal.SIGTERM)

    threading.Thread(target=watch_parent, daemon=True).start()
    print(f"PORT {port}", flush=True)
    try:
        server.serve_forever()
    except SystemExit:
        pass
    server.server_close()


if __name__ == "__main__":
    main()
