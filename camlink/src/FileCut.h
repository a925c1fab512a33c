// Copying a time range of a recorded file into a new AVI file without decoding:
// the packets go through the library's AVI recorder as the live reader's do, so
// a cut is laid out, timed and rate-patched like any recording.
#pragma once

namespace camlink {

// Copies seconds [start, end] of source into the AVI file destination, from the
// last key frame at or before start. start < 0: from the beginning; end <= 0: to
// the end. 0 once at least one video frame is written and the file is closed;
// -1 on any failure (source not opened, start past the end, a read error that is
// not the end of the file, a write, no video frame in the range), and then no
// destination file is left. The source is only read. Runs on the caller's
// thread; shares no state with any open session.
int CutAviFile(const char *source, const char *destination, int start, int end);

} // namespace camlink
