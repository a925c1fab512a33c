#!/usr/bin/python3
"""The benchmark's peer: a plain GStreamer relay of one camera URL, a shared
factory that depayloads, parses and payloads again, the client thread pool
raised to 8. Prints "PORT <n>"; stop it with SIGTERM.

  /usr/bin/python3 peer_relay.py --camera rtsp://127.0.0.1:P/cam [--port N]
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
ap.add_argument("--camera", required=True)
ap.add_argument("--port", type=int, default=0)
args = ap.parse_args()

server = GstRtspServer.RTSPServer()
server.set_address("127.0.0.1")
server.set_service(str(args.port))
server.get_thread_pool().set_max_threads(8)
factory = GstRtspServer.RTSPMediaFactory()
factory.set_launch(
    "( rtspsrc location=%s latency=0 protocols=tcp ! rtph264depay ! h264parse ! "
    "rtph264pay name=pay0 pt=96 config-interval=-1 )" % args.camera)
factory.set_shared(True)
server.get_mount_points().add_factory("/main1", factory)
if server.attach(None) == 0:
    sys.exit("cannot serve")
print("PORT %d" % server.get_bound_port(), flush=True)
loop = GLib.MainLoop()
for s in (signal.SIGTERM, signal.SIGINT):
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, s, loop.quit)
loop.run()
