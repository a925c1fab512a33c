// An xwd dump of an X screen, read back by pixel (what Xvfb shows, for the
// tests that check a window's pixels on the display itself).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <utility>

#include <QColor>
#include <QPoint>

namespace testsupport {

// An xwd dump of a screen of depth 24 (what Xvfb gives): a header of
// big-endian 32-bit fields, a colour map, then rows of 3- or 4-byte pixels
// (with a Qt client connected xwd writes 3-byte pixels in 4-byte rows).
class XwdDump {
public:
    explicit XwdDump(std::string data) : data_(std::move(data))
    {
        const uint32_t headerSize = Field(0), depth = Field(3);
        width_ = Field(4);
        height_ = Field(5);
        lsbFirst_ = Field(7) == 0;
        bytesPerPixel_ = Field(11) / 8;
        bytesPerLine_ = Field(12);
        start_ = size_t(headerSize) + size_t(Field(19)) * 12;   // after the colour map
        valid_ = headerSize >= 100 && depth == 24 && Field(14) == 0xff0000 && Field(15) == 0xff00 &&
                 Field(16) == 0xff && (bytesPerPixel_ == 3 || bytesPerPixel_ == 4) && width_ > 0 &&
                 bytesPerLine_ >= width_ * bytesPerPixel_ && data_.size() >= start_ + size_t(bytesPerLine_) * height_;
    }

    bool valid() const { return valid_; }

    // The colour at p; an invalid colour outside the picture.
    QColor At(const QPoint &p) const
    {
        if (!valid_ || p.x() < 0 || p.y() < 0 || uint32_t(p.x()) >= width_ || uint32_t(p.y()) >= height_)
            return QColor();
        const unsigned char *b = Bytes(start_ + size_t(p.y()) * bytesPerLine_ + size_t(p.x()) * bytesPerPixel_);
        uint32_t pixel = 0;
        for (uint32_t i = 0; i < bytesPerPixel_; i++)
            pixel |= uint32_t(b[lsbFirst_ ? i : bytesPerPixel_ - 1 - i]) << (8 * i);
        return QColor((pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff);
    }

private:
    const unsigned char *Bytes(size_t offset) const
    {
        return reinterpret_cast<const unsigned char *>(data_.data()) + offset;
    }
    uint32_t Field(size_t i) const
    {
        if (data_.size() < (i + 1) * 4)
            return 0;
        const unsigned char *b = Bytes(i * 4);
        return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    }

    std::string data_;
    uint32_t width_ = 0, height_ = 0, bytesPerPixel_ = 0, bytesPerLine_ = 0;
    size_t start_ = 0;
    bool lsbFirst_ = true, valid_ = false;
};

} // namespace testsupport
