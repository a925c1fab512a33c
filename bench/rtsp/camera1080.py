#!/usr/bin/python3
"""The benchmark's camera: one live 1080p H.264 stream at about 4 Mbit/s on
loopback, shared by its clients. Prints "PORT <n>" once it serves; stop it
with SIGTERM.

  /usr/bin/python3 camera1080.py [--port N]
"""
import argparse
import signal
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402

Gst.init(None)
ap = argparse.ArgumentParser()
ap.add_argument("--port", type=int, default=0)
args = ap.parse_args()

server = GstRtspServer.RTSPServer()
server.set_address("127.0.0.1")
server.set_service(str(args.port))
factory = GstRtspServer.RTSPMediaFactory()
factory.set_launch(
    "( videotestsrc is-live=true pattern=snow ! video/x-raw,format=I420,width=1920,height=1080,framerate=25/1 ! "
    "x264enc tune=zerolatency speed-preset=ultrafast pass=cbr bitrate=4000 vbv-buf-capacity=1000 key-int-max=50 "
    "bframes=0 sliced-threads=false ! video/x-h264,profile=main ! h264parse ! "
    "rtph264pay name=pay0 pt=96 config-interval=-1 )")
factory.set_shared(True)
server.get_mount_points().add_factory("/cam", factory)
if server.attach(None) == 0:
    sys.exit("cannot serve")
print("PORT %d" % server.get_bound_port(), flush=True)
loop = GLib.MainLoop()
for s in (signal.SIGTERM, signal.SIGINT):
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, s, loop.quit)
loop.run()
