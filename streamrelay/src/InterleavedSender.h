// Our own sender for the RTP of readers that play over the RTSP connection
// (TCP interleaved). The RTSP library keeps the dialogue (digest, sessions,
// SETUP, PLAY, TEARDOWN) and its one payloader per stream; a probe on each
// payloader hands the packets to the stream's tap, which groups them into
// frames and writes each frame to each PLAYing reader in one non-blocking
// write. A reader whose socket stays full loses frames up to the next key
// frame and never holds up the others; the library's own per-reader send path
// is left with nothing to do.
//
// Threads: the taps run on the media's streaming threads; the client hooks
// run on the client's thread. Lock order: a tap's reader list, then a
// reader's writer; nothing of the library is called under either.
#ifndef STREAMRELAY_INTERLEAVED_SENDER_H
#define STREAMRELAY_INTERLEAVED_SENDER_H

#include <gst/rtsp-server/rtsp-server.h>

namespace streamrelay {

// Called on a client's thread when our factory has built a media of this
// video source kind (pay0, and pay1 for audio): taps its payloaders.
void InterleavedTapMedia(GstRTSPMedia *media, int sourceKind);

// Called when a client connects: its PLAYs over TCP of a tapped media are
// served by the taps from then on.
void InterleavedWatchClient(GstRTSPClient *client);

} // namespace streamrelay

#endif
