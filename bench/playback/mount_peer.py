#!/usr/bin/python3
# A plain gst-rtsp-server that serves one AVI file (H.264 video) at /file,
# with digest-free access, on the port given. Seekable, one media per client.
import sys

import gi
gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer

Gst.init(None)
path, port = sys.argv[1], sys.argv[2]
server = GstRtspServer.RTSPServer()
server.set_service(port)
factory = GstRtspServer.RTSPMediaFactory()
factory.set_launch("( filesrc location=\"%s\" ! avidemux ! h264parse ! rtph264pay name=pay0 pt=96 config-interval=-1 )"
                   % path.replace('"', ''))
factory.set_shared(False)
server.get_mount_points().add_factory("/file", factory)
server.attach(None)
print("ready", flush=True)
GLib.MainLoop().run()
