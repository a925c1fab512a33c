#!/usr/bin/python3
"""An RTSP camera whose session description carries no parameter sets.

  /usr/bin/python3 nosprop_camera.py [--port N]

Mounts /h264 and /h265 (320x240, 25 fps, a key frame every second); the
parameter sets travel only in the stream, before every key frame. Prints
"PORT <n>" once it serves; stop it with SIGTERM.
"""

import argparse
import signal
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402

Gst.init(None)

SRC = ("videotestsrc is-live=true ! video/x-raw,format=I420,width=320,height=240,framerate=25/1 ! ")
# The caps after the payloader are replaced whole, so the SDP has no sprop.
MOUNTS = {
    "h264": SRC + ("x264enc tune=zerolatency speed-preset=ultrafast bframes=0 key-int-max=25 ! "
                   "video/x-h264,stream-format=byte-stream ! rtph264pay config-interval=-1 pt=96 ! "
                   "capssetter replace=true caps=\"application/x-rtp,media=video,clock-rate=90000,"
                   "encoding-name=H264,payload=96\" name=pay0"),
    "h265": SRC + ("x265enc tune=zerolatency speed-preset=ultrafast key-int-max=25 ! "
                   "video/x-h265,stream-format=byte-stream ! rtph265pay config-interval=-1 pt=96 ! "
                   "capssetter replace=true caps=\"application/x-rtp,media=video,clock-rate=90000,"
                   "encoding-name=H265,payload=96\" name=pay0"),
}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, default=0)
    args = ap.parse_args()
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service(str(args.port))
    for name, text in MOUNTS.items():
        factory = GstRtspServer.RTSPMediaFactory()
        factory.set_launch("( " + text + " )")
        factory.set_shared(False)
        server.get_mount_points().add_factory("/" + name, factory)
    if server.attach(None) == 0:
        print("cannot serve", file=sys.stderr)
        return 1
    print(f"PORT {server.get_bound_port()}", flush=True)
    loop = GLib.MainLoop()
    signal.signal(signal.SIGTERM, lambda *a: loop.quit())
    GLib.timeout_add(200, lambda: True)   # lets the signal handler run
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
