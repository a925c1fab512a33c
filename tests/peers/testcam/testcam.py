#!/usr/bin/python3
"""Test camera: an RTSP server on loopback with one mount per stream kind.

Run with Debian's Python (it needs python3-gi and gir1.2-gst-rtsp-server-1.0):

  /usr/bin/python3 testcam.py [--port N] [--address A] [--user U --password P]
                              [--auth digest|basic] [--still-after S]
                              [--file NAME=PATH.mp4 ...] [--loops K]

  --port N         port to listen on; 0 (the default) lets the system choose.
  --address A      address to bind (default 127.0.0.1).
  --user/--password
                   when both are given every mount asks for them.
  --auth digest|basic
                   the scheme asked for (default digest).
  --still-after S  seconds after which the box of /still stops moving (default 3).
  --file NAME=PATH serve an MP4 file (H.264, optional AAC) at /NAME, read from its
                   start for every client.
  --loops K        serve each --file K times over without a break (a copy of K
                   repetitions made with ffmpeg -stream_loop -c copy at start; default 1).

Once it serves, one line "PORT <n>" goes to standard output (flushed), followed by
"MOUNTS <list>". Stop it with SIGTERM or SIGINT; SIGSTOP makes a camera that goes
silent without closing its connections, SIGCONT wakes it again.

Mounts (live, one pipeline per client; every video mount is 25 fps unless said):
  /h264main    H.264 main profile 640x360, key frame every 2 s, PCMU 8 kHz mono
  /h264sub     H.264 320x180, key frame every 1 s, PCMA 8 kHz mono
  /h264slices  H.264 640x360 in 4 slices per picture, key frame every 1 s, no audio
  /h265        H.265 640x360, key frame every 1 s, AAC 16 kHz mono
  /mpeg4       MPEG-4 part 2 640x360, key frame every 1 s, AAC 8 kHz mono; a 60 s clip
               made with ffmpeg at the first start (kept in $TMPDIR/testcam-cache) and
               played from its start for every client
  /mjpeg       MJPEG 640x360 at 15 fps, PCMA 8 kHz mono
  /h264cbr     H.264 640x360 of snow at a constant 2000 kbit/s (x264 pass=cbr), key frame
               every 1 s, no audio: a stream of known network rate
  /aacfirst    AAC 16 kHz mono as the first stream, H.264 320x180 (1 s GOP) second
  /noaudio     H.264 320x180, key frame every 1 s, no audio
  /motion      H.264 320x240 at 10 fps: a white box moving all the time on black
  /still       as /motion, but the box stands still after --still-after seconds
               (counted from the moment the mount's media starts)
  /corner      as /motion, but the box keeps to the top-left quarter of the picture
               (its top left corner within 0..100 x 0..60): the right half and the
               bottom half never see it
  /clock       H.264 320x240 at 25 fps, key frame every 5 frames, no audio: grey, with
               the wall-clock time of each picture in its top 16 rows as 40 blocks of
               8 pixels, the milliseconds since 1970 modulo 2^40, most significant bit
               first, white (235) for 1 and black (16) for 0
  /timecode   H.264 320x240 at 25 fps, key frame every 1 s, no audio: as /clock, but
               the blocks hold the wall-clock time in tenths of a second since 1970
               modulo 2^40 (recordings show where in time each picture was made)
  /            as /h264main with a key frame every 1 s, for URLs without a path
               ("rtsp://ip:port", the maker's cameras' live URL); unknown paths are
               still refused
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtsp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtsp, GstRtspServer  # noqa: E402

Gst.init(None)

LIVE = "is-live=true"


def h264(width, height, fps, gop, extra=""):
    return (f"videotestsrc {LIVE} pattern=smpte ! video/x-raw,format=I420,width={width},height={height},"
            f"framerate={fps}/1 ! x264enc tune=zerolatency speed-preset=ultrafast sliced-threads=false "
            f"bframes=0 key-int-max={gop} {extra} ! video/x-h264,profile=main ! h264parse ! "
            f"rtph264pay config-interval=-1 pt=96 name=pay%d")


def h264_cbr(width, height, fps, kbits):
    # Snow: the test pattern and the moving box compress far below any set rate. The
    # superfast preset keeps every 3 s within a few per cent of the rate; ultrafast
    # undershoots by 10 to 20 %.
    return (f"videotestsrc {LIVE} pattern=snow ! video/x-raw,format=I420,width={width},height={height},"
            f"framerate={fps}/1 ! x264enc tune=zerolatency speed-preset=superfast sliced-threads=false "
            f"bframes=0 key-int-max={fps} bitrate={kbits} pass=cbr ! video/x-h264,profile=main ! h264parse ! "
            f"rtph264pay config-interval=-1 pt=96 name=pay%d")


def h264_slices(width, height, fps, gop):
    return (f"videotestsrc {LIVE} pattern=smpte ! video/x-raw,format=I420,width={width},height={height},"
            f"framerate={fps}/1 ! x264enc tune=zerolatency speed-preset=ultrafast sliced-threads=true threads=4 "
            f"bframes=0 key-int-max={gop} option-string=repeat-headers=1 ! video/x-h264,stream-format=byte-stream ! "
            # The encoder repeats its parameter sets before each key picture; the payloader
            # must not add them again before every slice (which splits the picture).
            f"rtph264pay config-interval=0 pt=96 name=pay%d")


def h265(width, height, fps, gop):
    return (f"videotestsrc {LIVE} pattern=smpte ! video/x-raw,format=I420,width={width},height={height},"
            f"framerate={fps}/1 ! x265enc tune=zerolatency speed-preset=ultrafast key-int-max={gop} ! "
            f"h265parse ! rtph265pay config-interval=-1 pt=96 name=pay%d")


def mpeg4_clip():
    """The MPEG-4 mount plays a clip made once with ffmpeg: GStreamer's live MPEG-4
    encoder sends nothing through the RTSP server's live pipeline."""
    cache = os.path.join(tempfile.gettempdir(), "testcam-cache")
    os.makedirs(cache, exist_ok=True)
    path = os.path.join(cache, "mpeg4-640x360-25-g25-aac8k-v1.mp4")
    if not os.path.exists(path):
        part = f"{path}.{os.getpid()}.part.mp4"
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25",
                        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000", "-t", "60",
                        "-c:v", "mpeg4", "-g", "25", "-bf", "0", "-q:v", "8", "-c:a", "aac", "-ac", "1", part],
                       check=True, stdin=subprocess.DEVNULL)
        os.replace(part, path)
    return path


def mpeg4_launch(path):
    loc = path.replace('"', '\\"')
    return (f'( filesrc location="{loc}" ! qtdemux name=d '
            f"d.video_0 ! queue ! mpeg4videoparse ! rtpmp4vpay config-interval=1 pt=96 name=pay0 "
            f"d.audio_0 ! queue ! aacparse ! rtpmp4gpay pt=97 name=pay1 )")


def mjpeg(width, height, fps):
    return (f"videotestsrc {LIVE} pattern=smpte ! video/x-raw,format=I420,width={width},height={height},"
            f"framerate={fps}/1 ! jpegenc quality=70 ! rtpjpegpay pt=26 name=pay%d")


def pcmu():
    return (f"audiotestsrc {LIVE} wave=sine freq=440 volume=0.3 ! audio/x-raw,rate=8000,channels=1 ! "
            f"mulawenc ! rtppcmupay pt=0 name=pay%d")


def pcma():
    return (f"audiotestsrc {LIVE} wave=sine freq=440 volume=0.3 ! audio/x-raw,rate=8000,channels=1 ! "
            f"alawenc ! rtppcmapay pt=8 name=pay%d")


def aac():
    return (f"audiotestsrc {LIVE} wave=sine freq=440 volume=0.3 ! audio/x-raw,rate=16000,channels=1 ! "
            f"audioconvert ! avenc_aac ! aacparse ! rtpmp4gpay pt=97 name=pay%d")


def box(fps, name):
    return (f"appsrc name={name} is-live=true do-timestamp=true format=time "
            f"caps=video/x-raw,format=I420,width=320,height=240,framerate={fps}/1 ! "
            f"x264enc tune=zerolatency speed-preset=ultrafast sliced-threads=false bframes=0 key-int-max={fps} ! "
            f"h264parse ! rtph264pay config-interval=-1 pt=96 name=pay%d")


def clock(fps, gop, name):
    return (f"appsrc name={name} is-live=true do-timestamp=true format=time "
            f"caps=video/x-raw,format=I420,width=320,height=240,framerate={fps}/1 ! "
            f"x264enc tune=zerolatency speed-preset=ultrafast sliced-threads=false bframes=0 key-int-max={gop} ! "
            f"h264parse ! rtph264pay config-interval=-1 pt=96 name=pay%d")


class RootMountPoints(GstRtspServer.RTSPMountPoints):
    """Serves "/" and its stream controls ("/stream=N") from the mount ROOT_MOUNT:
    a factory mounted at "/" itself would answer every unknown path."""

    def do_make_path(self, url):
        path = url.abspath or "/"
        if path == "/" or path.startswith("/stream="):
            return ROOT_MOUNT + path.rstrip("/")
        return GstRtspServer.RTSPMountPoints.do_make_path(self, url)


ROOT_MOUNT = "/.root"


def launch(*branches):
    parts = [b % i for i, b in enumerate(branches)]
    return "( " + " ".join(parts) + " )"


MOUNTS = {
    "h264main": launch(h264(640, 360, 25, 50), pcmu()),
    "h264sub": launch(h264(320, 180, 25, 25), pcma()),
    "h264slices": launch(h264_slices(640, 360, 25, 25)),
    "h265": launch(h265(640, 360, 25, 25), aac()),
    "mjpeg": launch(mjpeg(640, 360, 15), pcma()),
    "h264cbr": launch(h264_cbr(640, 360, 25, 2000)),
    "aacfirst": launch(aac(), h264(320, 180, 25, 25)),
    "noaudio": launch(h264(320, 180, 25, 25)),
    "motion": launch(box(10, "boxsrc")),
    "still": launch(box(10, "boxsrc")),
    "corner": launch(box(10, "boxsrc")),
    "clock": launch(clock(25, 5, "clocksrc")),
    "timecode": launch(clock(25, 25, "clocksrc")),
    ROOT_MOUNT[1:]: launch(h264(640, 360, 25, 25), pcmu()),
}

BOX_W, BOX_H, FRAME_W, FRAME_H = 60, 60, 320, 240
# The corner box's top left corner stays within these spans.
CORNER_SPAN = (100, 60)


def box_frame(x, y):
    """One I420 picture: black, with a white box whose top left corner is (x, y)."""
    black = b"\x10" * FRAME_W
    row = b"\x10" * x + b"\xeb" * BOX_W + b"\x10" * (FRAME_W - x - BOX_W)
    luma = black * y + row * BOX_H + black * (FRAME_H - y - BOX_H)
    chroma = b"\x80" * (FRAME_W * FRAME_H // 2)
    return luma + chroma


class BoxFeeder:
    """Pushes pictures into the appsrc of one media at its frame rate: a moving
    box here, what frame() makes in a subclass."""

    def __init__(self, appsrc, fps, still_after, span=(FRAME_W - BOX_W, FRAME_H - BOX_H)):
        self.appsrc = appsrc
        self.fps = fps
        self.still_after = still_after
        self.span = span   # how far the box's top left corner goes right and down
        self.count = 0
        self.timer = GLib.timeout_add(1000 // fps, self.push)

    def position(self):
        n = self.count
        if self.still_after is not None:
            n = min(n, int(self.still_after * self.fps))
        span_x, span_y = self.span
        x = (n * 8) % (2 * span_x)
        y = (n * 5) % (2 * span_y)
        return (x if x <= span_x else 2 * span_x - x), (y if y <= span_y else 2 * span_y - y)

    def frame(self):
        x, y = self.position()
        self.count += 1
        return box_frame(x, y)

    def push(self):
        buf = Gst.Buffer.new_wrapped(self.frame())
        buf.duration = Gst.SECOND // self.fps
        if self.appsrc.emit("push-buffer", buf) != Gst.FlowReturn.OK:
            self.timer = None
            return False
        return True

    def stop(self):
        if self.timer is not None:
            GLib.source_remove(self.timer)
            self.timer = None


CLOCK_BITS, CLOCK_BLOCK, CLOCK_ROWS = 40, 8, 16


def clock_frame(ms):
    """One I420 picture: grey, the time in blocks along the top rows."""
    value = ms % (1 << CLOCK_BITS)
    row = b"".join((b"\xeb" if (value >> (CLOCK_BITS - 1 - i)) & 1 else b"\x10") * CLOCK_BLOCK
                   for i in range(CLOCK_BITS))
    luma = row * CLOCK_ROWS + b"\x80" * (FRAME_W * (FRAME_H - CLOCK_ROWS))
    return luma + b"\x80" * (FRAME_W * FRAME_H // 2)


class ClockFeeder(BoxFeeder):
    """Pushes pictures that show the wall-clock time of their making, in
    units of unit_ms milliseconds."""

    def __init__(self, appsrc, fps, unit_ms=1):
        super().__init__(appsrc, fps, None)
        self.unit_ms = unit_ms

    def frame(self):
        return clock_frame(int(time.time() * 1000) // self.unit_ms)


def file_launch(path):
    loc = path.replace('"', '\\"')
    return (f'( filesrc location="{loc}" ! qtdemux name=d '
            f"d.video_0 ! queue ! h264parse ! rtph264pay config-interval=-1 pt=96 name=pay0 "
            f"d.audio_0 ! queue ! aacparse ! rtpmp4gpay pt=97 name=pay1 )")


def file_launch_video_only(path):
    loc = path.replace('"', '\\"')
    return (f'( filesrc location="{loc}" ! qtdemux ! h264parse ! '
            f"rtph264pay config-interval=-1 pt=96 name=pay0 )")


def looped_copy(path, loops, folder):
    """The file repeated loops times with continuous time stamps (no re-encoding)."""
    out = os.path.join(folder, f"loop{len(os.listdir(folder))}-" + os.path.basename(path))
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-stream_loop", str(loops - 1), "-i", path, "-c", "copy", out],
                   check=True, stdin=subprocess.DEVNULL)
    return out


def has_audio(path):
    try:
        gi.require_version("GstPbutils", "1.0")
        from gi.repository import GstPbutils
        info = GstPbutils.Discoverer.new(5 * Gst.SECOND).discover_uri(Gst.filename_to_uri(path))
        return len(info.get_audio_streams()) > 0
    except Exception:  # noqa: BLE001 - a file we cannot probe is served without audio
        return False


def main():
    ap = argparse.ArgumentParser(description="RTSP test camera on loopback")
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--address", default="127.0.0.1")
    ap.add_argument("--user")
    ap.add_argument("--password")
    ap.add_argument("--auth", choices=("digest", "basic"), default="digest")
    ap.add_argument("--still-after", type=float, default=3.0)
    ap.add_argument("--file", action="append", default=[])
    ap.add_argument("--loops", type=int, default=1)
    args = ap.parse_args()

    server = GstRtspServer.RTSPServer()
    server.set_address(args.address)
    server.set_service(str(args.port))
    server.get_thread_pool().set_max_threads(8)
    mounts = RootMountPoints()
    server.set_mount_points(mounts)
    feeders = []

    if args.user and args.password:
        auth = GstRtspServer.RTSPAuth()
        token = GstRtspServer.RTSPToken()
        token.set_string("media.factory.role", args.user)
        # One scheme at a time: the bindings cannot combine the method flags.
        if args.auth == "basic":
            auth.add_basic(GstRtspServer.RTSPAuth.make_basic(args.user, args.password), token)
            auth.set_supported_methods(GstRtsp.RTSPAuthMethod.BASIC)
        else:
            auth.add_digest(args.user, args.password, token)
            auth.set_supported_methods(GstRtsp.RTSPAuthMethod.DIGEST)
        server.set_auth(auth)

    def permit(factory, role):
        if role:
            perms = GstRtspServer.RTSPPermissions()
            perms.add_role_from_structure(Gst.Structure.new_from_string(
                f"{role}, media.factory.access=(boolean)true, media.factory.construct=(boolean)true"))
            factory.set_permissions(perms)

    for name, text in MOUNTS.items():
        factory = GstRtspServer.RTSPMediaFactory()
        factory.set_launch(text)
        # One media per client: a shared media that its last client has just left
        # answers the next DESCRIBE with 503 while it is being torn down.
        factory.set_shared(False)
        if name in ("motion", "still", "corner"):
            still = args.still_after if name == "still" else None
            span = CORNER_SPAN if name == "corner" else (FRAME_W - BOX_W, FRAME_H - BOX_H)

            def configure(_f, media, still=still, span=span):
                src = media.get_element().get_by_name("boxsrc")
                feeder = BoxFeeder(src, 10, still, span)
                feeders.append(feeder)
                media.connect("unprepared", lambda _m: feeder.stop())

            factory.connect("media-configure", configure)
        if name in ("clock", "timecode"):
            def configure_clock(_f, media, unit=1 if name == "clock" else 100):
                feeder = ClockFeeder(media.get_element().get_by_name("clocksrc"), 25, unit)
                feeders.append(feeder)
                media.connect("unprepared", lambda _m: feeder.stop())

            factory.connect("media-configure", configure_clock)
        permit(factory, args.user if args.user and args.password else None)
        mounts.add_factory("/" + name, factory)

    names = [n if "/" + n != ROOT_MOUNT else "/" for n in MOUNTS]
    scratch = tempfile.mkdtemp(prefix="testcam-") if args.loops > 1 and args.file else None
    files = [("mpeg4", mpeg4_launch(mpeg4_clip()))]
    for spec in args.file:
        name, _, path = spec.partition("=")
        if not name or not path:
            print(f"bad --file {spec!r}, want NAME=PATH", file=sys.stderr)
            return 2
        if args.loops > 1:
            path = looped_copy(path, args.loops, scratch)
        files.append((name, file_launch(path) if has_audio(path) else file_launch_video_only(path)))
    for name, text in files:
        factory = GstRtspServer.RTSPMediaFactory()
        factory.set_launch(text)
        factory.set_shared(False)
        permit(factory, args.user if args.user and args.password else None)
        mounts.add_factory("/" + name, factory)
        names.append(name)

    if server.attach(None) == 0:
        print(f"cannot listen on {args.address}:{args.port}", file=sys.stderr)
        return 1
    loop = GLib.MainLoop()
    for sig in (signal.SIGTERM, signal.SIGINT):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, sig, loop.quit)

    # A test that dies without stopping us (a crash, a time-out kill) must not
    # leave a camera running: end when the parent is gone.
    parent = os.getppid()

    def parent_alive():
        if os.getppid() != parent:
            loop.quit()
            return False
        return True

    GLib.timeout_add(500, parent_alive)
    print(f"PORT {server.get_bound_port()}", flush=True)
    print("MOUNTS " + " ".join(names), flush=True)
    loop.run()
    for f in feeders:
        f.stop()
    if scratch:
        shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
