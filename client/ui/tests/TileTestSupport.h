// Pictures and read-backs for the video tile tests: frames made by hand for
// the fake camera, a tile bound to a real camera of the library on the test
// camera, and the checks on what a tile shows (the white box, the colour bars).
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include "CVideoTile.h"
#include "CamlinkTileCamera.h"
#include "FakeTileCamera.h"
#include "FrameSlot.h"
#include "IpCamera.h"
#include "IpCameraManager.h"
#include "TestSupport.h"
#include "TileGeometry.h"
#include "UiTestSupport.h"

namespace tiletest {

using uitest::PumpUntil;

inline void PumpFor(int ms)
{
    uitest::Pump(ms);
}

// A frame of w x h in the tile's input format, each pixel from colourAt(x, y)
// (top row first): bottom-up BGR24 for the raster surface, I420 (BT.601 video
// range) for the GL one.
template <class F>
std::vector<unsigned char> MakeFrame(int renderMode, int w, int h, F colourAt)
{
    if (renderMode == 0) {
        std::vector<unsigned char> f(size_t(w) * h * 3);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const QColor c = colourAt(x, y);
                unsigned char *p = &f[(size_t(h - 1 - y) * w + x) * 3];
                p[0] = uchar(c.blue()), p[1] = uchar(c.green()), p[2] = uchar(c.red());
            }
        return f;
    }
    std::vector<unsigned char> f(clientcore::FrameBytes(clientcore::FRAME_I420, w, h));
    unsigned char *Y = f.data(), *U = Y + w * h, *V = U + (w / 2) * (h / 2);
    auto yuv = [](const QColor &c, double *y, double *u, double *v) {
        const double r = c.red(), g = c.green(), b = c.blue();
        *y = 16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255;
        *u = 128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255;
        *v = 128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255;
    };
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            double Yv, Uv, Vv;
            yuv(colourAt(x, y), &Yv, &Uv, &Vv);
            Y[y * w + x] = uchar(Yv + 0.5);
            if ((x & 1) == 0 && (y & 1) == 0 && x / 2 < w / 2 && y / 2 < h / 2) {
                U[(y / 2) * (w / 2) + x / 2] = uchar(Uv + 0.5);
                V[(y / 2) * (w / 2) + x / 2] = uchar(Vv + 0.5);
            }
        }
    return f;
}

inline bool Near(const QColor &a, const QColor &b, int tolerance)
{
    return abs(a.red() - b.red()) <= tolerance && abs(a.green() - b.green()) <= tolerance &&
           abs(a.blue() - b.blue()) <= tolerance;
}

inline std::string Text(const QColor &c)
{
    return "(" + std::to_string(c.red()) + "," + std::to_string(c.green()) + "," + std::to_string(c.blue()) + ")";
}

// Shows one frame on a tile through a fake camera's decoder thread and waits
// until the tile has painted it.
inline bool ShowFrame(clientui::CVideoTile &tile, FakeTileCamera &camera, const std::vector<unsigned char> &frame,
                      int w, int h)
{
    const uint64_t before = tile.Ctrl().FramesShown();
    std::thread decoder([&] { camera.Deliver(frame.data(), w, h); });
    decoder.join();
    return PumpUntil([&] { return tile.Ctrl().FramesShown() > before; }, 5000);
}

// The bounding box of the white pixels (all channels above 200) inside r.
inline QRect WhiteBox(const QImage &image, const QRect &r)
{
    int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
    for (int y = r.top(); y <= r.bottom() && y < image.height(); y++)
        for (int x = r.left(); x <= r.right() && x < image.width(); x++) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 200 && c.blue() > 200) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The test camera's colour bars: the colour of bar i of 7 in the upper two
// thirds (full-intensity SMPTE bars). Its JPEG encoder stores the video-range
// planes as they are, so an MJPEG picture, shown as the full-range picture a
// JPEG is, holds them squeezed into 16..235.
inline QColor BarColour(int i, bool squeezed = false)
{
    static const QColor bars[7] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                   {255, 0, 255},   {255, 0, 0},   {0, 0, 255}};
    if (!squeezed)
        return bars[i];
    auto s = [](int v) { return 16 + v * 219 / 255; };
    return QColor(s(bars[i].red()), s(bars[i].green()), s(bars[i].blue()));
}

// The centre of bar i in a picture rectangle.
inline QPoint BarCentre(const QRect &picture, int i)
{
    return QPoint(picture.left() + (2 * i + 1) * picture.width() / 14, picture.top() + picture.height() / 3);
}

// A camera of the library on a URL, viewed by a tile.
class LiveCamera {
public:
    LiveCamera(camlink::CIpCameraManager &manager, int id, const std::string &url, int renderMode)
    {
        camera_ = clientcore::AddTileCamera(&manager, id, L"test camera", "127.0.0.1");
        if (camera_ && camera_->OpenMainStreamVideo(url.c_str(), renderMode) == 0)
            adapter_ = std::make_unique<clientcore::CamlinkTileCamera>(camera_);
    }
    clientcore::CamlinkTileCamera *get() const { return adapter_.get(); }

private:
    camlink::CIpCamera *camera_ = nullptr;
    std::unique_ptr<clientcore::CamlinkTileCamera> adapter_;
};

} // namespace tiletest
