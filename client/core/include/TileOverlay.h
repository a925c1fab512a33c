// What a video tile draws over its picture, as data: the five text-item
// lists, the stream-information lines and their boxes, the frame-rate window,
// the status texts. Both surfaces paint from these with one painter, so a tile
// looks the same on either. No widget and no clock of its own.
#ifndef CLIENTCORE_TILEOVERLAY_H
#define CLIENTCORE_TILEOVERLAY_H

#include <stdint.h>

#include <mutex>
#include <string>
#include <vector>

#include "TileGeometry.h"

namespace clientcore {

// The two text sizes of the overlay.
enum {
    TEXT_FONT_SMALL = 0,
    TEXT_FONT_BIG = 1,
    TEXT_BIG_MIN_WIDTH = 400,
};
// The size for a text box: big from 400 pixels wide. Taken again at every
// update, so a tile that shrank never keeps its big text.
int TextFontForWidth(int boxWidth);

struct TextItem {
    int type = 0;                 // key within its list
    std::u32string text;          // at most 255 characters
    TileRect rect;
    unsigned format = 0;
    uint32_t colour = 0;          // 0xAARRGGBB
    int font = TEXT_FONT_SMALL;
};

// Five lists of text items, each keyed by the item's type; drawn in the
// order 0, 3, 1, 4, 2. Set from a frame thread, read by the painter on the
// UI thread: the lock guards the lists only.
class TextItemLists {
public:
    enum { LIST_COUNT = 5, MAX_TEXT = 255 };

    // Adds or replaces the item of that type; list outside 0..3 means list 4.
    // font < 0: by the rectangle's width.
    void SetText(int type, const std::u32string &text, const TileRect &rect, unsigned format, uint32_t colour,
                 int font, int list);
    void ClearList(int list);
    void Clear();
    // Every item in drawing order.
    std::vector<TextItem> InDrawOrder() const;

private:
    mutable std::mutex m_Lock;
    std::vector<TextItem> m_Lists[LIST_COUNT];
};

// Frames shown in the last complete 3-second window; the first window shows 0.
class FrameRateWindow {
public:
    enum { WINDOW_MS = 3000 };
    // One frame shown at nowMs.
    void Count(int64_t nowMs);
    // Frames of the last window divided by 3, truncated.
    int Fps() const { return m_nLastWindow / 3; }
    void Reset();

private:
    int m_nLastWindow = 0;
    int m_nRunning = 0;
    int64_t m_nStartMs = -1;
};

// "Video Codec:H.264" for 0, MPEG4 1, MJPEG 2, H.265 3, "unknown" otherwise.
std::string CodecText(int codec);

// The four stream-information lines, each padded with blanks to the longest,
// and their 200-pixel boxes at the bottom right of the picture.
struct StreamInfoLines {
    enum { CODEC = 0, RESOLUTION = 1, FRAME_RATE = 2, BITRATE = 3, COUNT = 4 };
    std::string text[COUNT];
    TileRect box[COUNT];
};
StreamInfoLines MakeStreamInfo(const TileRect &picture, int codec, int fps, int width, int height, float kbps);

// The status text painted over a tile without a picture: "Connecting...",
// "ReConnecting...", "Disconnect..." or nothing.
struct TileStatusView {
    int filePlay = 0;
    int hideStatus = 0;
    int pictureShown = 0;
    int active = 0;
    int status = 1;
    int reconnecting = 0;
};
const char *StatusText(const TileStatusView &v);

} // namespace clientcore

#endif
