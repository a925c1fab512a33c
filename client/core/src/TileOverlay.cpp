/*
 * Prepares the text drawn over a tile: the stored text items, the frame rate count, the stream
 * information lines and the connection status. The text items live in several lists behind one
 * lock, and InDrawOrder hands out a copy, so drawing needs no lock. The other functions work only
 * from their arguments, apart from the frame counter, which keeps its own window.
 */
#include "TileOverlay.h"

#include <stdio.h>

namespace clientcore {

int TextFontForWidth(int boxWidth)
{
    return boxWidth < TEXT_BIG_MIN_WIDTH ? TEXT_FONT_SMALL : TEXT_FONT_BIG;
}

void TextItemLists::SetText(int type, const std::u32string &text, const TileRect &rect, unsigned format,
                            uint32_t colour, int font, int list)
{
    // An unknown list falls back to the last one here, while ClearList ignores it.
    if (list < 0 || list >= LIST_COUNT)
        list = LIST_COUNT - 1;
    TextItem item;
    item.type = type;
    item.text = text.substr(0, MAX_TEXT);
    item.rect = rect;
    item.format = format;
    item.colour = colour;
    item.font = font < 0 ? TextFontForWidth(rect.Width()) : font;
    std::lock_guard<std::mutex> g(m_Lock);
    // One item per type in a list: a repeated type is overwritten in place and keeps its position
    // in the draw order.
    for (TextItem &old : m_Lists[list])
        if (old.type == type) {
            old = item;
            return;
        }
    m_Lists[list].push_back(item);
}

void TextItemLists::ClearList(int list)
{
    if (list < 0 || list >= LIST_COUNT)
        return;
    std::lock_guard<std::mutex> g(m_Lock);
    m_Lists[list].clear();
}

void TextItemLists::Clear()
{
    std::lock_guard<std::mutex> g(m_Lock);
    for (auto &l : m_Lists)
        l.clear();
}

std::vector<TextItem> TextItemLists::InDrawOrder() const
{
    // Lists are joined in this order, so items of list 2 come last.
    static const int kOrder[LIST_COUNT] = {0, 3, 1, 4, 2};
    std::vector<TextItem> out;
    std::lock_guard<std::mutex> g(m_Lock);
    for (int list : kOrder)
        out.insert(out.end(), m_Lists[list].begin(), m_Lists[list].end());
    return out;
}

void FrameRateWindow::Count(int64_t nowMs)
{
    if (m_nStartMs < 0)
        m_nStartMs = nowMs;
    // The frame that closes a window is counted in the next one: after 25 frames, the first at or
    // past WINDOW_MS stores 25 and leaves m_nRunning at 1. Windows close on a frame's arrival, not
    // on a timer.
    if (nowMs - m_nStartMs >= WINDOW_MS) {
        m_nLastWindow = m_nRunning;
        m_nRunning = 0;
        m_nStartMs = nowMs;
    }
    m_nRunning++;
}

void FrameRateWindow::Reset()
{
    m_nLastWindow = 0;
    m_nRunning = 0;
    // Minus one marks that no frame has come yet; the next Count sets the start.
    m_nStartMs = -1;
}

std::string CodecText(int codec)
{
    switch (codec) {
    case 0: return "Video Codec:H.264";
    case 1: return "Video Codec:MPEG4";
    case 2: return "Video Codec:MJPEG";
    case 3: return "Video Codec:H.265";
    default: return "Video Codec:unknown";
    }
}

StreamInfoLines MakeStreamInfo(const TileRect &picture, int codec, int fps, int width, int height, float kbps)
{
    StreamInfoLines s;
    char line[64];
    s.text[StreamInfoLines::CODEC] = CodecText(codec).substr(0, 63);
    snprintf(line, sizeof line, "Frame Rate:%dfps", fps);
    s.text[StreamInfoLines::FRAME_RATE] = line;
    snprintf(line, sizeof line, "Resolution:%d*%d", width, height);
    s.text[StreamInfoLines::RESOLUTION] = line;
    snprintf(line, sizeof line, "Bitrate:%4.1fkbps", double(kbps));
    s.text[StreamInfoLines::BITRATE] = line;
    size_t longest = 0;
    for (const std::string &t : s.text)
        longest = t.size() > longest ? t.size() : longest;
    // Spaces bring all lines to the same length: "Resolution:1920*1080" has 20 characters, so
    // "Frame Rate:25fps" gains 4.
    for (std::string &t : s.text)
        t.resize(longest, ' ');
    const int r = picture.right, b = picture.bottom;
    // Four rows of 20 pixels are stacked up from the picture's bottom right corner, bitrate lowest
    // and codec highest.
    s.box[StreamInfoLines::BITRATE] = TileRect{r - 200, b - 20, r, b};
    s.box[StreamInfoLines::FRAME_RATE] = TileRect{r - 200, b - 40, r, b - 20};
    s.box[StreamInfoLines::RESOLUTION] = TileRect{r - 200, b - 60, r, b - 40};
    s.box[StreamInfoLines::CODEC] = TileRect{r - 200, b - 80, r, b - 60};
    return s;
}

const char *StatusText(const TileStatusView &v)
{
    if (v.filePlay || v.hideStatus || v.pictureShown)
        return "";
    if (v.active && v.status == 1 && !v.reconnecting)
        return "Connecting...";
    // Unlike the two connecting texts, this one does not depend on active.
    if (v.status == 2)
        return "Disconnect...";
    if (v.active && v.status == 1 && v.reconnecting)
        return "ReConnecting...";
    return "";
}

} // namespace clientcore
