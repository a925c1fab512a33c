// The relayed camera's snapshot writer: a bottom-up BGR24 picture as JPEG.
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include <jpeglib.h>

#include "RelayLog.h"
#include "RelayPaths.h"
#include "Streamrelay.h"

namespace {
struct JpegError {
    jpeg_error_mgr base;
    jmp_buf jump;
};

void JpegErrorExit(j_common_ptr info)
{
    JpegError* error = (JpegError*)info->err;
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    RelayLog("SaveJpegFile: libjpeg error: %s", text);
    longjmp(error->jump, 1);
}
}

int CStreamrelay::SaveJpegFile(const unsigned char* pPicture, const wchar_t* pPath, int nWidth, int nHeight,
                               int nBytesPerPixel)
{
    if (pPicture == nullptr || pPath == nullptr || nWidth <= 0 || nHeight <= 0 || nBytesPerPixel < 3)
        return -1;
    std::string path = PathToUtf8(pPath);
    // Top-down RGB rows in a scratch buffer: the caller's picture goes on to
    // the picture callback unchanged.
    std::vector<unsigned char> rgb((size_t)nWidth * nHeight * 3);
    size_t stride = (size_t)nWidth * nBytesPerPixel;
    for (int row = 0; row < nHeight; row++) {
        const unsigned char* src = pPicture + (size_t)(nHeight - 1 - row) * stride;
        unsigned char* dst = rgb.data() + (size_t)row * nWidth * 3;
        for (int x = 0; x < nWidth; x++) {
            dst[x * 3] = src[x * nBytesPerPixel + 2];
            dst[x * 3 + 1] = src[x * nBytesPerPixel + 1];
            dst[x * 3 + 2] = src[x * nBytesPerPixel];
        }
    }
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) {
        fprintf(stderr, "can't open %s\n", path.c_str());
        return -1;
    }
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = JpegErrorExit;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        fclose(file);
        unlink(path.c_str());
        return -1;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = nWidth;
    info.image_height = nHeight;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 50, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = rgb.data() + (size_t)info.next_scanline * nWidth * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    bool writeError = ferror(file) != 0;
    if (fclose(file) != 0 || writeError) {
        RelayLog("SaveJpegFile: write of %s failed", path.c_str());
        unlink(path.c_str());
        return -1;
    }
    return 0;
}
