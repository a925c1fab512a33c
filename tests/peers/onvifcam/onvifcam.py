#!/usr/bin/python3
"""Fake ONVIF camera: device, media, imaging and PTZ services over HTTP.

  /usr/bin/python3 onvifcam.py [--address A] [--port N] [--user U --password P]
                               [--log FILE] [--body-log FILE] [options below]

It answers as real cameras do: SOAP 1.2, the prefixes of --prefixes
("standard", "odd" or "default": the service namespace as default namespace),
SOAP 1.2 faults such as ter:NotAuthorized. Every request is checked and
logged, one line per request in --log:

  OPERATION <tab> AUTH <tab> NAMESPACE <tab> path=value <tab> ...

AUTH is "anonymous", "ok" (a valid UsernameToken or HTTP Digest) or the reason
of a refusal ("bad-digest", "bad-created", "nonce-reused", "bad-user",
"no-token", "http-digest-missing", "http-digest-bad"). The paths are the
operation's elements below it by local name, attributes as "@name"
("Velocity/PanTilt@x=0.5"). --body-log gets every raw body.

Credentials: with --user the UsernameToken digest is checked (SHA-1 of nonce,
created and password; created within --created-window seconds of the camera's
clock, which runs --clock-offset seconds ahead; a nonce is taken once). With
--http-digest the camera demands HTTP Digest instead (RFC 2617, qop auth).
GetSystemDateAndTime and GetCapabilities answer anyone.

Once it serves, "PORT <n>" goes to standard output. Stop it with SIGTERM;
SIGSTOP makes it a camera that accepts connections and never answers.
"""

import argparse
import base64
import calendar
import hashlib
import http.server
import os
import re
import signal
import sys
import threading
import time
import xml.etree.ElementTree as ET

NS = {
    "env": "http://www.w3.org/2003/05/soap-envelope",
    "tds": "http://www.onvif.org/ver10/device/wsdl",
    "trt": "http://www.onvif.org/ver10/media/wsdl",
    "tt": "http://www.onvif.org/ver10/schema",
    "tptz": "http://www.onvif.org/ver20/ptz/wsdl",
    "timg": "http://www.onvif.org/ver20/imaging/wsdl",
    "ter": "http://www.onvif.org/ver10/error",
    "wsse": "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd",
    "wsu": "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd",
}
PREFIX_STYLES = {
    "standard": {"env": "SOAP-ENV", "tds": "tds", "trt": "trt", "tt": "tt", "tptz": "tptz", "timg": "timg",
                 "ter": "ter"},
    "odd": {"env": "e12", "tds": "dv", "trt": "md", "tt": "sc", "tptz": "pz", "timg": "im", "ter": "er"},
    "default": {"env": "s", "tds": "tds", "trt": "trt", "tt": "onv", "tptz": "ptz", "timg": "img", "ter": "err"},
}
SERVICES = {"/onvif/device_service": "tds", "/onvif/media_service": "trt", "/onvif/imaging_service": "timg",
            "/onvif/ptz_service": "tptz"}
ANONYMOUS = {"GetSystemDateAndTime", "GetCapabilities"}


class Fault(Exception):
    def __init__(self, code, subcode, reason, status=400):
        super().__init__(reason)
        self.code, self.subcode, self.reason, self.status = code, subcode, reason, status


# ---- answers ---------------------------------------------------------------

class El:
    """An answer element: namespace key, local name, text, attributes, children."""

    def __init__(self, ns, name, text=None, attrs=None, children=None):
        self.ns, self.name, self.text = ns, name, text
        self.attrs = attrs or {}
        self.children = children or []

    def add(self, *children):
        self.children.extend(children)
        return self


def esc(text):
    return (str(text).replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;"))


def serialize(el, prefixes, default_ns):
    if el.ns == default_ns:
        qname = el.name
    else:
        qname = prefixes[el.ns] + ":" + el.name
    attrs = "".join(' %s="%s"' % (k, esc(v)) for k, v in el.attrs.items())
    inner = esc(el.text) if el.text is not None else ""
    inner += "".join(serialize(c, prefixes, default_ns) for c in el.children)
    return "<%s%s>%s</%s>" % (qname, attrs, inner, qname)


def envelope(content, style, service):
    prefixes = PREFIX_STYLES[style]
    default_ns = service if style == "default" else None
    decls = "".join(' xmlns:%s="%s"' % (prefixes[k], NS[k]) for k in prefixes if k != default_ns)
    env = prefixes["env"]
    body = serialize(content, prefixes, default_ns)
    if default_ns:
        # The default namespace is declared on the answer element itself.
        head, rest = body.split(">", 1)
        body = head + ' xmlns="%s">' % NS[default_ns] + rest
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<%s:Envelope%s><%s:Header/><%s:Body>%s</%s:Body></%s:Envelope>'
            % (env, decls, env, env, body, env, env))


def fault_envelope(fault, style):
    prefixes = PREFIX_STYLES[style]
    env, ter = prefixes["env"], prefixes["ter"]
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<%s:Envelope xmlns:%s="%s" xmlns:%s="%s"><%s:Body><%s:Fault>'
            '<%s:Code><%s:Value>%s:%s</%s:Value><%s:Subcode><%s:Value>%s:%s</%s:Value></%s:Subcode></%s:Code>'
            '<%s:Reason><%s:Text xml:lang="en">%s</%s:Text></%s:Reason></%s:Fault></%s:Body></%s:Envelope>'
            % (env, env, NS["env"], ter, NS["ter"], env, env,
               env, env, env, fault.code, env, env, env, ter, fault.subcode, env, env, env,
               env, env, esc(fault.reason), env, env, env, env, env))


def tt(name, text=None, attrs=None, children=None):
    return El("tt", name, text, attrs, children)


# ---- requests --------------------------------------------------------------

def local(tag):
    return tag.split("}", 1)[1] if "}" in tag else tag


def namespace(tag):
    return tag[1:].split("}", 1)[0] if tag.startswith("{") else ""


def flatten(el, path=""):
    """path=value pairs of every leaf and attribute below el."""
    out = []
    for k, v in el.attrib.items():
        out.append(("%s@%s" % (path, local(k)), v))
    kids = list(el)
    if not kids:
        if path:
            out.append((path, (el.text or "").strip()))
    for c in kids:
        out.extend(flatten(c, (path + "/" if path else "") + local(c.tag)))
    return out


def child(el, *names):
    """The first descendant along local names (any namespace)."""
    for name in names:
        if el is None:
            return None
        el = next((c for c in el if local(c.tag) == name), None)
    return el


def text(el, *names, default=None):
    c = child(el, *names)
    if c is None:
        return default
    return (c.text or "").strip()


def number(value, what):
    try:
        return float(value)
    except (TypeError, ValueError):
        raise Fault("Sender", "InvalidArgVal", "%s is not a number" % what)


def duration_seconds(value):
    m = re.fullmatch(r"PT(?:(\d+)H)?(?:(\d+)M)?(?:(\d+(?:\.\d+)?)S)?", value or "")
    if not m or not any(m.groups()):
        raise Fault("Sender", "InvalidArgVal", "bad duration %r" % value)
    h, mi, s = m.groups()
    return int(h or 0) * 3600 + int(mi or 0) * 60 + float(s or 0)


# ---- the camera ------------------------------------------------------------

def parse_profiles(spec):
    # token:encoder:ENCODING:WxH:fps:kbps:mount,...
    out = []
    for item in spec.split(","):
        token, enc, encoding, res, fps, kbps, mount = item.split(":")
        w, h = res.split("x")
        out.append({"token": token, "name": token, "enc": enc, "encoding": encoding, "width": int(w),
                    "height": int(h), "fps": int(fps), "kbps": int(kbps), "mount": mount, "gov": int(fps)})
    return out


def parse_presets(spec):
    # token=name@pan,tilt,zoom;...
    out = []
    for item in filter(None, spec.split(";")):
        token, rest = item.split("=", 1)
        name, _, pos = rest.partition("@")
        p = [float(x) for x in pos.split(",")] if pos else [0.0, 0.0, 0.0]
        out.append({"token": token, "name": name, "pos": p})
    return out


class Camera:
    def __init__(self, args):
        self.args = args
        self.lock = threading.Lock()
        self.nonces = set()
        self.digest_nonces = set()
        self.profiles = parse_profiles(args.profiles)
        self.source = args.source_token
        lo, hi = (float(x) for x in args.imaging_range.split(":"))
        self.range = (lo, hi)
        mid = lo + (hi - lo) / 2
        self.imaging = {"Brightness": mid, "ColorSaturation": mid, "Contrast": mid, "Sharpness": mid}
        self.focus_mode = "MANUAL"
        self.position = [0.0, 0.0, 0.0]
        self.presets = parse_presets(args.presets)
        self.tours = []
        self.next_tour = 1
        self.next_preset = 1
        self.network = {"address": args.address, "prefix": 24, "gateway": args.gateway, "dns": args.dns,
                        "dhcp": False}
        self.log_lock = threading.Lock()

    def now(self):
        return time.time() + self.args.clock_offset

    def url(self, path):
        return "http://%s:%d%s" % (self.args.address, self.port, path)

    # -- credentials --

    def check_token(self, root):
        sec = None
        header = child(root, "Header")
        if header is not None:
            sec = child(header, "Security")
        token = child(sec, "UsernameToken") if sec is not None else None
        if token is None:
            return "no-token"
        user = text(token, "Username", default="")
        pw = child(token, "Password")
        nonce_text = text(token, "Nonce", default="")
        created = text(token, "Created", default="")
        if user != self.args.user:
            return "bad-user"
        if pw is None or not pw.get("Type", "").endswith("#PasswordDigest"):
            return "bad-digest"
        try:
            nonce = base64.b64decode(nonce_text, validate=True)
        except ValueError:
            return "bad-digest"
        want = base64.b64encode(hashlib.sha1(nonce + created.encode() + self.args.password.encode()).digest())
        if (pw.text or "").strip().encode() != want:
            return "bad-digest"
        m = re.fullmatch(r"(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)(?:\.\d+)?Z", created)
        if not m:
            return "bad-created"
        t = calendar.timegm(tuple(int(x) for x in m.groups()) + (0, 0, 0))
        if abs(t - self.now()) > self.args.created_window:
            return "bad-created"
        with self.lock:
            if nonce in self.nonces:
                return "nonce-reused"
            self.nonces.add(nonce)
        return "ok"

    def check_http_digest(self, header, method, realm):
        if not header or not header.startswith("Digest "):
            return "http-digest-missing"
        fields = {k: a or b for k, a, b in re.findall(r'(\w+)=(?:"([^"]*)"|([^,\s]*))', header[7:])}
        if fields.get("username") != self.args.user or fields.get("realm") != realm:
            return "http-digest-bad"
        with self.lock:
            if fields.get("nonce") not in self.digest_nonces:
                return "http-digest-bad"
        ha1 = hashlib.md5(("%s:%s:%s" % (self.args.user, realm, self.args.password)).encode()).hexdigest()
        ha2 = hashlib.md5(("%s:%s" % (method, fields.get("uri", ""))).encode()).hexdigest()
        if fields.get("qop") == "auth":
            raw = "%s:%s:%s:%s:auth:%s" % (ha1, fields["nonce"], fields.get("nc", ""), fields.get("cnonce", ""), ha2)
        else:
            raw = "%s:%s:%s" % (ha1, fields["nonce"], ha2)
        if hashlib.md5(raw.encode()).hexdigest() != fields.get("response"):
            return "http-digest-bad"
        return "ok"

    # -- checks shared by operations --

    def profile(self, op):
        token = text(op, "ProfileToken")
        for p in self.profiles:
            if p["token"] == token:
                return p
        raise Fault("Sender", "NoProfile", "no profile %r" % token)

    def video_source(self, op):
        token = text(op, "VideoSourceToken")
        if token != self.source:
            raise Fault("Sender", "NoSource", "no video source %r" % token)

    def preset(self, token):
        for p in self.presets:
            if p["token"] == token:
                return p
        raise Fault("Sender", "NoToken", "no preset %r" % token)

    def tour(self, token):
        for t in self.tours:
            if t["token"] == token:
                return t
        raise Fault("Sender", "NoToken", "no preset tour %r" % token)

    def in_range(self, value, lo, hi, what):
        if not lo - 1e-6 <= value <= hi + 1e-6:
            raise Fault("Sender", "InvalidArgVal", "%s %g outside %g..%g" % (what, value, lo, hi))

    # -- device service --

    def op_GetSystemDateAndTime(self, op):
        t = time.gmtime(self.now())
        utc = tt("UTCDateTime").add(
            tt("Time").add(tt("Hour", t.tm_hour), tt("Minute", t.tm_min), tt("Second", t.tm_sec)),
            tt("Date").add(tt("Year", t.tm_year), tt("Month", t.tm_mon), tt("Day", t.tm_mday)))
        return El("tds", "GetSystemDateAndTimeResponse").add(El("tds", "SystemDateAndTime").add(
            tt("DateTimeType", "NTP"), tt("DaylightSavings", "false"), tt("TimeZone").add(tt("TZ", "UTC0")), utc))

    def op_GetCapabilities(self, op):
        caps = El("tds", "Capabilities")
        caps.add(tt("Device").add(tt("XAddr", self.url("/onvif/device_service"))))
        caps.add(tt("Events").add(tt("XAddr", self.url("/onvif/events_service"))))
        if not self.args.no_imaging:
            caps.add(tt("Imaging").add(tt("XAddr", self.url("/onvif/imaging_service"))))
        caps.add(tt("Media").add(tt("XAddr", self.args.media_xaddr or self.url("/onvif/media_service")),
                                 tt("StreamingCapabilities").add(tt("RTPMulticast", "false"),
                                                                 tt("RTP_TCP", "true"), tt("RTP_RTSP_TCP", "true"))))
        if not self.args.no_ptz:
            caps.add(tt("PTZ").add(tt("XAddr", self.url("/onvif/ptz_service"))))
        return El("tds", "GetCapabilitiesResponse").add(caps)

    def op_GetDeviceInformation(self, op):
        if self.args.no_device_info:
            raise Fault("Receiver", "ActionNotSupported", "device information is not offered", 500)
        return El("tds", "GetDeviceInformationResponse").add(
            El("tds", "Manufacturer", self.args.manufacturer), El("tds", "Model", self.args.model),
            El("tds", "FirmwareVersion", "V5.4.1"), El("tds", "SerialNumber", "SN0001"),
            El("tds", "HardwareId", "HW-77"))

    def op_GetNetworkInterfaces(self, op):
        n = self.network
        cfg = tt("Config").add(tt("Manual").add(tt("Address", n["address"]), tt("PrefixLength", n["prefix"])),
                               tt("DHCP", "true" if n["dhcp"] else "false"))
        iface = El("tds", "NetworkInterfaces", attrs={"token": "eth0"}).add(
            tt("Enabled", "true"), tt("Info").add(tt("Name", "eth0"), tt("HwAddress", "00:11:22:33:44:55")),
            tt("IPv4").add(tt("Enabled", "true"), cfg))
        return El("tds", "GetNetworkInterfacesResponse").add(iface)

    def op_GetNetworkDefaultGateway(self, op):
        return El("tds", "GetNetworkDefaultGatewayResponse").add(
            El("tds", "NetworkGateway").add(tt("IPv4Address", self.network["gateway"])))

    def op_GetDNS(self, op):
        return El("tds", "GetDNSResponse").add(El("tds", "DNSInformation").add(
            tt("FromDHCP", "false"), tt("DNSManual").add(tt("Type", "IPv4"), tt("IPv4Address", self.network["dns"]))))

    def op_GetNetworkProtocols(self, op):
        http_port = self.args.http_port or self.port
        return El("tds", "GetNetworkProtocolsResponse").add(
            El("tds", "NetworkProtocols").add(tt("Name", "HTTPS"), tt("Enabled", "false"), tt("Port", 443)),
            El("tds", "NetworkProtocols").add(tt("Name", "HTTP"), tt("Enabled", "true"), tt("Port", http_port)),
            El("tds", "NetworkProtocols").add(tt("Name", "RTSP"), tt("Enabled", "true"), tt("Port", 554)))

    def op_SetNetworkInterfaces(self, op):
        if text(op, "InterfaceToken") != "eth0":
            raise Fault("Sender", "InvalidNetworkInterface", "no interface %r" % text(op, "InterfaceToken"))
        ipv4 = child(op, "NetworkInterface", "IPv4")
        addr = text(ipv4, "Manual", "Address")
        prefix = text(ipv4, "Manual", "PrefixLength")
        if not addr or not re.fullmatch(r"\d+\.\d+\.\d+\.\d+", addr) or not prefix or not 0 <= int(prefix) <= 32:
            raise Fault("Sender", "InvalidIPv4Address", "bad address %r/%r" % (addr, prefix))
        self.network.update(address=addr, prefix=int(prefix), dhcp=text(ipv4, "DHCP") == "true")
        return El("tds", "SetNetworkInterfacesResponse").add(El("tds", "RebootNeeded", "false"))

    def op_SetNetworkDefaultGateway(self, op):
        gw = text(op, "IPv4Address")
        if not gw or not re.fullmatch(r"\d+\.\d+\.\d+\.\d+", gw):
            raise Fault("Sender", "InvalidGatewayAddress", "bad gateway %r" % gw)
        self.network["gateway"] = gw
        return El("tds", "SetNetworkDefaultGatewayResponse")

    # -- media service --

    def encoder_el(self, p, name="VideoEncoderConfiguration", ns="tt"):
        el = El(ns, name, attrs={"token": p["enc"]}).add(
            tt("Name", p["enc"]), tt("UseCount", 1), tt("Encoding", p["encoding"]),
            tt("Resolution").add(tt("Width", p["width"]), tt("Height", p["height"])), tt("Quality", 4),
            tt("RateControl").add(tt("FrameRateLimit", p["fps"]), tt("EncodingInterval", 1),
                                  tt("BitrateLimit", p["kbps"])))
        if p["encoding"] == "H264":
            el.add(tt("H264").add(tt("GovLength", p["gov"]), tt("H264Profile", "Main")))
        el.add(tt("Multicast").add(tt("Address").add(tt("Type", "IPv4"), tt("IPv4Address", "0.0.0.0")),
                                   tt("Port", 0), tt("TTL", 1), tt("AutoStart", "false")),
               tt("SessionTimeout", "PT60S"))
        return el

    def op_GetProfiles(self, op):
        out = El("trt", "GetProfilesResponse")
        for p in self.profiles:
            prof = El("trt", "Profiles", attrs={"token": p["token"], "fixed": "true"}).add(
                tt("Name", p["name"]),
                tt("VideoSourceConfiguration", attrs={"token": "vsc"}).add(
                    tt("Name", "vsc"), tt("UseCount", len(self.profiles)), tt("SourceToken", self.source),
                    tt("Bounds", attrs={"x": "0", "y": "0", "width": "1920", "height": "1080"})),
                self.encoder_el(p))
            if not self.args.no_ptz:
                prof.add(tt("PTZConfiguration", attrs={"token": "ptzc"}).add(
                    tt("Name", "ptz"), tt("UseCount", 1), tt("NodeToken", "ptznode")))
            out.add(prof)
        return out

    def op_GetStreamUri(self, op):
        p = self.profile(op)
        if text(op, "StreamSetup", "Stream") != "RTP-Unicast" or text(op, "StreamSetup", "Transport",
                                                                      "Protocol") != "RTSP":
            raise Fault("Sender", "InvalidStreamSetup", "only RTP-Unicast over RTSP")
        uri = self.args.rtsp_base.rstrip("/") + "/" + p["mount"]
        return El("trt", "GetStreamUriResponse").add(El("trt", "MediaUri").add(
            tt("Uri", uri), tt("InvalidAfterConnect", "false"), tt("InvalidAfterReboot", "false"),
            tt("Timeout", "PT0S")))

    def encoder_profile(self, token):
        for p in self.profiles:
            if p["enc"] == token:
                return p
        raise Fault("Sender", "NoConfig", "no encoder configuration %r" % token)

    def op_GetVideoEncoderConfiguration(self, op):
        p = self.encoder_profile(text(op, "ConfigurationToken"))
        return El("trt", "GetVideoEncoderConfigurationResponse").add(self.encoder_el(p, "Configuration", "trt"))

    def op_SetVideoEncoderConfiguration(self, op):
        cfg = child(op, "Configuration")
        if cfg is None:
            raise Fault("Sender", "InvalidArgVal", "no configuration")
        p = self.encoder_profile(cfg.get("token"))
        encoding = text(cfg, "Encoding")
        if encoding not in ("JPEG", "MPEG4", "H264"):
            raise Fault("Sender", "ConfigModify", "encoding %r" % encoding)
        if encoding == "H264" and child(cfg, "H264") is None:
            raise Fault("Sender", "ConfigModify", "H264 without its settings")
        if text(op, "ForcePersistence") not in ("true", "false", "1", "0"):
            raise Fault("Sender", "InvalidArgVal", "ForcePersistence missing")
        w, h = int(number(text(cfg, "Resolution", "Width"), "width")), int(number(text(cfg, "Resolution", "Height"), "height"))
        fps = int(number(text(cfg, "RateControl", "FrameRateLimit"), "frame rate"))
        kbps = int(number(text(cfg, "RateControl", "BitrateLimit"), "bit rate"))
        if w <= 0 or h <= 0 or not 1 <= fps <= 60 or kbps <= 0:
            raise Fault("Sender", "ConfigModify", "values out of range")
        p.update(encoding=encoding, width=w, height=h, fps=fps, kbps=kbps)
        return El("trt", "SetVideoEncoderConfigurationResponse")

    # -- imaging service --

    def op_GetOptions(self, op):
        self.video_source(op)
        if self.args.no_imaging_options:
            raise Fault("Receiver", "ActionNotSupported", "no imaging options", 500)
        lo, hi = self.range
        out = El("timg", "ImagingOptions")
        for name in ("Brightness", "ColorSaturation", "Contrast", "Sharpness"):
            out.add(tt(name).add(tt("Min", "%g" % lo), tt("Max", "%g" % hi)))
        return El("timg", "GetOptionsResponse").add(out)

    def op_GetImagingSettings(self, op):
        self.video_source(op)
        s = El("timg", "ImagingSettings").add(
            tt("Brightness", "%g" % self.imaging["Brightness"]), tt("ColorSaturation", "%g" % self.imaging["ColorSaturation"]),
            tt("Contrast", "%g" % self.imaging["Contrast"]),
            tt("Focus").add(tt("AutoFocusMode", self.focus_mode)),
            tt("Sharpness", "%g" % self.imaging["Sharpness"]))
        return El("timg", "GetImagingSettingsResponse").add(s)

    def op_SetImagingSettings(self, op):
        self.video_source(op)
        settings = child(op, "ImagingSettings")
        if settings is None:
            raise Fault("Sender", "InvalidArgVal", "no settings")
        order = [local(c.tag) for c in settings]
        known = ["BacklightCompensation", "Brightness", "ColorSaturation", "Contrast", "Exposure", "Focus",
                 "IrCutFilter", "Sharpness", "WideDynamicRange", "WhiteBalance", "Extension"]
        if [n for n in known if n in order] != [n for n in order if n in known]:
            raise Fault("Sender", "SettingsInvalid", "elements out of order: %s" % ",".join(order))
        lo, hi = self.range
        values = {}
        for name in ("Brightness", "ColorSaturation", "Contrast", "Sharpness"):
            v = text(settings, name)
            if v is not None:
                values[name] = number(v, name)
                self.in_range(values[name], lo, hi, name)
        mode = text(settings, "Focus", "AutoFocusMode")
        if mode is not None and mode not in ("AUTO", "MANUAL"):
            raise Fault("Sender", "SettingsInvalid", "focus mode %r" % mode)
        self.imaging.update(values)
        if mode:
            self.focus_mode = mode
        return El("timg", "SetImagingSettingsResponse")

    def op_GetMoveOptions(self, op):
        self.video_source(op)
        m = self.args.focus_speed
        return El("timg", "GetMoveOptionsResponse").add(El("timg", "MoveOptions").add(
            tt("Continuous").add(tt("Speed").add(tt("Min", "%g" % -m), tt("Max", "%g" % m)))))

    def op_Move(self, op):
        self.video_source(op)
        speed = number(text(op, "Focus", "Continuous", "Speed"), "focus speed")
        m = self.args.focus_speed
        self.in_range(speed, -m, m, "focus speed")
        return El("timg", "MoveResponse")

    # Stop exists in the imaging and the PTZ service.
    def op_Stop(self, op, service):
        if service == "timg":
            self.video_source(op)
            return El("timg", "StopResponse")
        self.profile(op)
        return El("tptz", "StopResponse")

    # -- PTZ service --

    def op_ContinuousMove(self, op):
        self.profile(op)
        vel = child(op, "Velocity")
        if vel is None or not list(vel):
            raise Fault("Sender", "InvalidVelocity", "no velocity")
        pt, zoom = child(vel, "PanTilt"), child(vel, "Zoom")
        if pt is not None:
            for axis in ("x", "y"):
                self.in_range(number(pt.get(axis), "velocity " + axis), -1, 1, "velocity " + axis)
            self.position[0] = max(-1.0, min(1.0, self.position[0] + 0.1 * float(pt.get("x"))))
            self.position[1] = max(-1.0, min(1.0, self.position[1] + 0.1 * float(pt.get("y"))))
        if zoom is not None:
            self.in_range(number(zoom.get("x"), "zoom"), -1, 1, "zoom")
            self.position[2] = max(0.0, min(1.0, self.position[2] + 0.1 * float(zoom.get("x"))))
        return El("tptz", "ContinuousMoveResponse")

    def preset_el(self, p):
        return El("tptz", "Preset", attrs={"token": p["token"]}).add(
            tt("Name", p["name"]), tt("PTZPosition").add(
                tt("PanTilt", attrs={"x": "%g" % p["pos"][0], "y": "%g" % p["pos"][1]}),
                tt("Zoom", attrs={"x": "%g" % p["pos"][2]})))

    def op_GetPresets(self, op):
        self.profile(op)
        return El("tptz", "GetPresetsResponse").add(*[self.preset_el(p) for p in self.presets])

    def op_SetPreset(self, op):
        self.profile(op)
        token, name = text(op, "PresetToken"), text(op, "PresetName")
        if token:
            p = self.preset(token)
            p["pos"] = list(self.position)
            if name is not None:
                p["name"] = name
        else:
            while True:
                token = (str(self.next_preset) if self.args.preset_tokens == "decimal"
                         else "PresetToken_%d" % self.next_preset)
                self.next_preset += 1
                if not any(p["token"] == token for p in self.presets):
                    break
            self.presets.append({"token": token, "name": name or "", "pos": list(self.position)})
        return El("tptz", "SetPresetResponse").add(El("tptz", "PresetToken", token))

    def op_RemovePreset(self, op):
        self.profile(op)
        self.presets.remove(self.preset(text(op, "PresetToken")))
        return El("tptz", "RemovePresetResponse")

    def op_GotoPreset(self, op):
        self.profile(op)
        self.position = list(self.preset(text(op, "PresetToken"))["pos"])
        return El("tptz", "GotoPresetResponse")

    def op_GetStatus(self, op):
        self.profile(op)
        x, y, z = self.position
        return El("tptz", "GetStatusResponse").add(El("tptz", "PTZStatus").add(
            tt("Position").add(tt("PanTilt", attrs={"x": "%g" % x, "y": "%g" % y}), tt("Zoom", attrs={"x": "%g" % z})),
            tt("MoveStatus").add(tt("PanTilt", "IDLE"), tt("Zoom", "IDLE")), tt("UtcTime", "2024-01-01T00:00:00Z")))

    def op_SendAuxiliaryCommand(self, op):
        self.profile(op)
        data = text(op, "AuxiliaryData")
        if data not in ("tt:IRLamp|On", "tt:IRLamp|Off", "tt:Wiper|On", "tt:Wiper|Off"):
            raise Fault("Sender", "InvalidArgVal", "auxiliary %r" % data)
        return El("tptz", "SendAuxiliaryCommandResponse").add(El("tptz", "AuxiliaryResponse", "ok"))

    def tour_el(self, t, name="PresetTour"):
        el = El("tptz", name, attrs={"token": t["token"]})
        if t["name"]:
            el.add(tt("Name", t["name"]))
        el.add(tt("Status").add(tt("State", t["state"])), tt("AutoStart", "false"),
               tt("StartingCondition").add(tt("RecurringTime", 1)))
        for s in t["spots"]:
            el.add(tt("TourSpot").add(tt("PresetDetail").add(tt("PresetToken", s["preset"])),
                                      tt("Speed").add(tt("PanTilt", attrs={"x": "%g" % s["speed"],
                                                                           "y": "%g" % s["speed"]})),
                                      tt("StayTime", "PT%gS" % s["stay"])))
        return el

    def op_GetPresetTours(self, op):
        self.profile(op)
        return El("tptz", "GetPresetToursResponse").add(*[self.tour_el(t) for t in self.tours])

    def op_GetPresetTour(self, op):
        self.profile(op)
        return El("tptz", "GetPresetTourResponse").add(self.tour_el(self.tour(text(op, "PresetTourToken"))))

    def op_CreatePresetTour(self, op):
        self.profile(op)
        token = "tour_%d" % self.next_tour
        self.next_tour += 1
        self.tours.append({"token": token, "name": "", "state": "Idle", "spots": []})
        return El("tptz", "CreatePresetTourResponse").add(El("tptz", "PresetTourToken", token))

    def op_ModifyPresetTour(self, op):
        self.profile(op)
        el = child(op, "PresetTour")
        if el is None:
            raise Fault("Sender", "InvalidArgVal", "no preset tour")
        t = self.tour(el.get("token"))
        for required in ("Status", "AutoStart", "StartingCondition"):
            if child(el, required) is None:
                raise Fault("Sender", "InvalidArgVal", "preset tour without %s" % required)
        spots = []
        for s in (c for c in el if local(c.tag) == "TourSpot"):
            preset = text(s, "PresetDetail", "PresetToken")
            self.preset(preset)
            pt = child(s, "Speed", "PanTilt")
            speed = number(pt.get("x") if pt is not None else None, "spot speed")
            self.in_range(speed, 0, 1, "spot speed")
            spots.append({"preset": preset, "speed": speed, "stay": duration_seconds(text(s, "StayTime"))})
        t.update(name=text(el, "Name") or "", spots=spots)
        return El("tptz", "ModifyPresetTourResponse")

    def op_OperatePresetTour(self, op):
        self.profile(op)
        t = self.tour(text(op, "PresetTourToken"))
        operation = text(op, "Operation")
        states = {"Start": "Touring", "Stop": "Idle", "Pause": "Paused"}
        if operation not in states:
            raise Fault("Sender", "InvalidArgVal", "operation %r" % operation)
        t["state"] = states[operation]
        return El("tptz", "OperatePresetTourResponse")

    def op_RemovePresetTour(self, op):
        self.profile(op)
        self.tours.remove(self.tour(text(op, "PresetTourToken")))
        return El("tptz", "RemovePresetTourResponse")

    # -- dispatch --

    def log(self, opname, auth, ns, op, body):
        pairs = flatten(op) if op is not None else []
        fields = [opname, auth, ns] + ["%s=%s" % (k, v) for k, v in pairs]
        line = "\t".join(f.replace("\t", " ").replace("\n", " ") for f in fields)
        with self.log_lock:
            if self.args.log:
                with open(self.args.log, "a") as f:
                    f.write(line + "\n")
            if self.args.body_log:
                with open(self.args.body_log, "ab") as f:
                    f.write(body + b"\n----\n")

    def handle(self, path, body, http_auth):
        """(status, answer) for one request; http_auth is the HTTP Digest result or None."""
        service = SERVICES.get(path)
        style = self.args.prefixes
        try:
            root = ET.fromstring(body)
        except ET.ParseError:
            self.log("-", "-", "-", None, body)
            return 400, fault_envelope(Fault("Sender", "WellFormed", "not XML"), style)
        body_el = child(root, "Body")
        op = next(iter(body_el), None) if body_el is not None else None
        if root.tag != "{%s}Envelope" % NS["env"] or op is None:
            self.log("-", "-", namespace(root.tag), None, body)
            return 400, fault_envelope(Fault("Sender", "VersionMismatch", "not a SOAP 1.2 envelope"), style)
        opname, opns = local(op.tag), namespace(op.tag)
        if opname in ANONYMOUS:
            auth = "anonymous"
        elif self.args.http_digest:
            auth = http_auth
        elif self.args.user:
            auth = self.check_token(root)
        else:
            auth = "anonymous"
        self.log(opname, auth, opns, op, body)
        if auth not in ("ok", "anonymous"):
            return 400, fault_envelope(Fault("Sender", "NotAuthorized", "Sender not authorized (%s)" % auth), style)
        if service is None or opns != NS[service]:
            return 400, fault_envelope(Fault("Sender", "ActionNotSupported",
                                             "%s of %s at %s" % (opname, opns, path)), style)
        handler = getattr(self, "op_" + opname, None)
        if getattr(self, "late", {}).get(opname):
            time.sleep(self.late[opname])
        if handler is None:
            return 400, fault_envelope(Fault("Sender", "ActionNotSupported", "no " + opname), style)
        try:
            with self.lock:
                content = handler(op, service) if opname == "Stop" else handler(op)
        except Fault as f:
            return f.status, fault_envelope(f, style)
        return 200, envelope(content, style, service)


# ---- preset and tour lists of a PTZ camera: many presets, tours, a late answer, a failing tour change ----

def add_ptz_list_options(ap):
    # N presets with the decimal tokens 1..N in place of --presets; every
    # K-th of them (K > 0) has no name.
    ap.add_argument("--preset-count", type=int, default=0)
    ap.add_argument("--preset-unnamed-every", type=int, default=0)
    # token=name@state[|preset:speed:stay,...];...  (state Idle, Touring, Paused)
    ap.add_argument("--tours", default="")
    # OP=SECONDS,...: the answer to each such operation comes that much later.
    ap.add_argument("--late", default="")
    # ModifyPresetTour answers with a fault.
    ap.add_argument("--fail-tour-change", action="store_true")


def parse_tours(spec):
    out = []
    for item in filter(None, spec.split(";")):
        token, rest = item.split("=", 1)
        head, _, spots = rest.partition("|")
        name, _, state = head.partition("@")
        t = {"token": token, "name": name, "state": state or "Idle", "spots": []}
        for s in filter(None, spots.split(",")):
            preset, speed, stay = s.split(":")
            t["spots"].append({"preset": preset, "speed": float(speed), "stay": float(stay)})
        out.append(t)
    return out


def apply_ptz_list_options(cam, args):
    if args.preset_count > 0:
        every = args.preset_unnamed_every
        cam.presets = [{"token": str(n), "name": "" if every > 0 and n % every == 0 else "P%03d" % n,
                        "pos": [0.0, 0.0, 0.0]} for n in range(1, args.preset_count + 1)]
        cam.next_preset = args.preset_count + 1
    if args.tours:
        cam.tours = parse_tours(args.tours)
        cam.next_tour = len(cam.tours) + 1
    cam.late = {}
    for item in filter(None, args.late.split(",")):
        op, seconds = item.split("=")
        cam.late[op] = float(seconds)
    if args.fail_tour_change:
        def refuse(op):
            cam.profile(op)
            raise Fault("Receiver", "Action", "the tour cannot be changed now")
        cam.op_ModifyPresetTour = refuse


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--address", default="127.0.0.1")
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--user", default="")
    ap.add_argument("--password", default="")
    ap.add_argument("--http-digest", action="store_true")
    ap.add_argument("--clock-offset", type=float, default=0.0)
    ap.add_argument("--created-window", type=float, default=5.0)
    ap.add_argument("--prefixes", choices=sorted(PREFIX_STYLES), default="standard")
    ap.add_argument("--log", default="")
    ap.add_argument("--body-log", default="")
    ap.add_argument("--rtsp-base", default="rtsp://127.0.0.1:554")
    ap.add_argument("--http-port", type=int, default=0)
    ap.add_argument("--model", default="RE-Z61A-ONVIF")
    ap.add_argument("--manufacturer", default="Testmaker")
    ap.add_argument("--profiles", default="prof_main:enc_main:H264:1920x1080:25:4096:h264main,"
                                          "prof_sub:enc_sub:H264:640x360:15:512:h264sub")
    ap.add_argument("--source-token", default="VideoSource_1")
    ap.add_argument("--imaging-range", default="0:100")
    ap.add_argument("--no-imaging-options", action="store_true")
    ap.add_argument("--no-imaging", action="store_true")
    ap.add_argument("--no-ptz", action="store_true")
    ap.add_argument("--no-device-info", action="store_true")
    ap.add_argument("--media-xaddr", default="")
    ap.add_argument("--focus-speed", type=float, default=1.0)
    ap.add_argument("--presets", default="1=Door@0.1,0.2,0;2=Gate@-0.5,0,0.5")
    ap.add_argument("--preset-tokens", choices=["decimal", "named"], default="decimal")
    ap.add_argument("--gateway", default="")
    ap.add_argument("--dns", default="")
    add_ptz_list_options(ap)
    args = ap.parse_args()
    if not args.gateway:
        args.gateway = ".".join(args.address.split(".")[:3] + ["1"])
    if not args.dns:
        args.dns = args.gateway
    cam = Camera(args)
    apply_ptz_list_options(cam, args)
    realm = "onvifcam"

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *a):
            pass

        def reply(self, status, body, extra=None):
            data = body.encode() if isinstance(body, str) else body
            self.send_response(status)
            self.send_header("Content-Type", "application/soap+xml; charset=utf-8")
            self.send_header("Content-Length", str(len(data)))
            for k, v in (extra or {}).items():
                self.send_header(k, v)
            self.end_headers()
            self.wfile.write(data)

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length)
            http_auth = None
            if args.http_digest:
                http_auth = cam.check_http_digest(self.headers.get("Authorization"), "POST", realm)
                if http_auth != "ok":
                    nonce = base64.b64encode(os.urandom(12)).decode()
                    with cam.lock:
                        cam.digest_nonces.add(nonce)
                    # Refused before the SOAP is read, as such cameras do; logged for the tests.
                    cam.log("-", http_auth, "-", None, body)
                    self.reply(401, b"", {"WWW-Authenticate": 'Digest realm="%s", qop="auth", nonce="%s", '
                                                              'algorithm=MD5' % (realm, nonce)})
                    return
            status, answer = cam.handle(self.path, body, http_auth)
            self.reply(status, answer)

    server = http.server.ThreadingHTTPServer((args.address, args.port), Handler)
    server.daemon_threads = True
    cam.port = server.server_address[1]
    signal.signal(signal.SIGTERM, lambda *a: sys.exit(0))
    print("PORT %d" % cam.port, flush=True)
    try:
        server.serve_forever()
    except SystemExit:
        pass


if __name__ == "__main__":
    main()
