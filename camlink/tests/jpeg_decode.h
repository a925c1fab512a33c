// Reads a JPEG file back into RGB rows (top row first) for the snapshot tests.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport.h"

extern "C" {
#include <jpeglib.h>
}

namespace camlink {

namespace jpegtest {

// Decodes a JPEG file through libjpeg into tightly packed RGB rows. Errors raised by libjpeg
// become exceptions that DecodeJpeg catches, so callers must test ok first: w, h and rgb may
// already be filled when it is false.
struct Decoded {
    bool ok = false;
    int w = 0, h = 0;
    std::vector<unsigned char> rgb; // w * h * 3
};

inline void ThrowOnError(j_common_ptr)
{
    throw std::runtime_error("bad jpeg");
}

inline Decoded DecodeJpeg(const std::string &path)
{
    Decoded d;
    std::string data = testsupport::ReadFile(path);
    if (data.empty())
        return d;
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    // Has to follow jpeg_std_error, which fills in all the handlers; the default error_exit would
    // end the whole test process.
    err.error_exit = ThrowOnError;
    jpeg_create_decompress(&cinfo);
    try {
        jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(data.data()), data.size());
        jpeg_read_header(&cinfo, TRUE);
        // jpeg_read_header sets default output parameters, so this choice must come after it and
        // before jpeg_start_decompress.
        cinfo.out_color_space = JCS_RGB;
        jpeg_start_decompress(&cinfo);
        d.w = int(cinfo.output_width);
        d.h = int(cinfo.output_height);
        d.rgb.resize(size_t(d.w) * d.h * 3);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = &d.rgb[size_t(cinfo.output_scanline) * d.w * 3];
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        d.ok = true;
    } catch (const std::exception &) {
    }
    jpeg_destroy_decompress(&cinfo);
    return d;
}

} // namespace jpegtest

} // namespace camlink
