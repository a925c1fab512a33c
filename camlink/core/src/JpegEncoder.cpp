/*
 * Encodes pictures to JPEG files with libjpeg. The BGR writer feeds scanlines and lets libjpeg
 * write straight to the file; the I420 writer hands over the planes in bands of 16 rows, collects
 * the result in a growing memory buffer and writes the file at the end. Both install an error
 * manager that jumps back to the writer's setjmp, where everything acquired so far is released.
 */
#include "JpegEncoder.h"

#include "WideText.h"
#include "cv_common.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

namespace mediacore {

namespace {

// libjpeg's own handler ends the process; this one returns to the writer.
struct ErrorManager {
    // Must stay the first member: libjpeg hands back a pointer to it, which OnJpegError casts to
    // the whole struct.
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void OnJpegError(j_common_ptr cinfo)
{
    ErrorManager *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    cv_debug_print("JPEG encoder: %s", text);
    // libjpeg requires that error_exit does not return to it, so control goes to the writer's
    // setjmp.
    longjmp(err->jump, 1);
}

void OnJpegMessage(j_common_ptr) {}

// The error manager of one compression: errors return to the writer's setjmp.
jpeg_error_mgr *ReturningErrors(ErrorManager *err)
{
    jpeg_std_error(&err->pub);
    err->pub.error_exit = OnJpegError;
    err->pub.output_message = OnJpegMessage;
    return &err->pub;
}

// In-memory destination that grows when the picture does not fit (high qualities
// can exceed the raw frame size).
struct GrowingDestination {
    // First member for the same reason as in ErrorManager.
    jpeg_destination_mgr pub;
    unsigned char *buffer;
    size_t size;
};

void InitDestination(j_compress_ptr cinfo)
{
    GrowingDestination *d = reinterpret_cast<GrowingDestination *>(cinfo->dest);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = d->size;
}

// libjpeg calls this when the buffer is full. Doubling 4096 to 8192 keeps the old bytes, and
// output goes on at offset 4096 with 4096 free. If realloc fails, the old block still belongs to
// d->buffer and the writer's error path frees it.
boolean EmptyDestination(j_compress_ptr cinfo)
{
    GrowingDestination *d = reinterpret_cast<GrowingDestination *>(cinfo->dest);
    size_t grown = d->size * 2;
    unsigned char *bigger = static_cast<unsigned char *>(realloc(d->buffer, grown));
    if (bigger == nullptr)
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    d->pub.next_output_byte = bigger + d->size;
    d->pub.free_in_buffer = grown - d->size;
    d->buffer = bigger;
    d->size = grown;
    return TRUE;
}

// Nothing to flush: the writer works out the length from the space left.
void TermDestination(j_compress_ptr) {}

std::string PathOf(const wchar_t *file)
{
    return WideToUtf8(std::wstring(file));
}

// Writes bytes to path; false (and no file left) when any step fails.
bool WriteWholeFile(const std::string &path, const unsigned char *data, size_t size)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr) {
        fprintf(stderr, "can't open %s\n", path.c_str());
        return false;
    }
    bool ok = fwrite(data, 1, size, f) == size;
    // Buffered data may reach the disk only now, so a full disk can show up here or in fclose
    // after fwrite has succeeded.
    if (fflush(f) != 0)
        ok = false;
    if (fclose(f) != 0)
        ok = false;
    if (!ok) {
        cv_debug_print("SaveJpeg %s: write failed", path.c_str());
        remove(path.c_str());
    }
    return ok;
}

// Copies a row of n samples into a row of padded samples, repeating the last one.
void PadRow(unsigned char *dst, const unsigned char *src, int n, int padded)
{
    memcpy(dst, src, size_t(n));
    // Needs n of at least 1, which the writer's minimum size of 2 x 2 ensures for chroma rows too.
    memset(dst + n, src[n - 1], size_t(padded - n));
}

} // namespace

int SaveJpegFromBgr(const wchar_t *file, const unsigned char *frame, int width, int height, int bytesPerPixel,
                    int quality)
{
    // 65500 is libjpeg's own limit for either dimension.
    if (file == nullptr || frame == nullptr || width <= 0 || height <= 0 || bytesPerPixel < 3 || width > 65500 ||
        height > 65500)
        return -1;
    std::string path = PathOf(file);
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr) {
        fprintf(stderr, "can't open %s\n", path.c_str());
        return -1;
    }
    unsigned char *row = static_cast<unsigned char *>(malloc(size_t(width) * 3));
    if (row == nullptr) {
        fclose(f);
        remove(path.c_str());
        return -1;
    }

    jpeg_compress_struct cinfo;
    ErrorManager err;
    cinfo.err = ReturningErrors(&err);
    // Set before the first libjpeg call, as that one can fail too. The path string is built
    // earlier, so the jump skips no destructor, and row and f are not assigned afterwards, so they
    // are still valid here.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        free(row);
        fclose(f);
        remove(path.c_str());
        return -1;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    // Must be set before jpeg_set_defaults, which picks the file's colour space from it.
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const size_t stride = size_t(width) * size_t(bytesPerPixel);
    while (cinfo.next_scanline < cinfo.image_height) {
        // The buffer is bottom row first; the JPEG is written from the top.
        const unsigned char *src = frame + size_t(height - 1 - int(cinfo.next_scanline)) * stride;
        for (int x = 0; x < width; ++x) {
            // Swaps BGR to the RGB order libjpeg expects; a fourth byte per pixel is skipped.
            row[3 * x] = src[bytesPerPixel * x + 2];
            row[3 * x + 1] = src[bytesPerPixel * x + 1];
            row[3 * x + 2] = src[bytesPerPixel * x];
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    free(row);
    bool ok = ferror(f) == 0;
    if (fclose(f) != 0)
        ok = false;
    if (!ok) {
        cv_debug_print("SaveJpeg %s: write failed", path.c_str());
        remove(path.c_str());
        return -1;
    }
    return 0;
}

int SaveJpegFromI420(const unsigned char *frame, const wchar_t *file, int width, int height, int quality)
{
    if (file == nullptr || frame == nullptr || width < 2 || height < 2 || width > 65500 || height > 65500)
        return -1;
    std::string path = PathOf(file);
    // The engine's layout: chroma planes of width/2 x height/2 also for odd sizes;
    // the missing last chroma column and row repeat their neighbours.
    const int chromaW = width / 2;
    const int chromaH = height / 2;
    // A width of 1366 becomes 1376, with chroma rows of 688; 1920 is already a multiple of 16 and
    // its rows are used in place.
    const int padW = (width + 15) / 16 * 16;   // luma rows are read in whole 16-pixel MCUs
    const int padCW = padW / 2;                // chroma rows in whole 8-pixel blocks
    const bool padColumns = padW != width;
    const unsigned char *planeY = frame;
    const unsigned char *planeU = planeY + size_t(width) * size_t(height);
    const unsigned char *planeV = planeU + size_t(chromaW) * size_t(chromaH);

    // On the heap: the encoder's error path jumps back here after it grew the buffer.
    GrowingDestination *dest = static_cast<GrowingDestination *>(calloc(1, sizeof(GrowingDestination)));
    if (dest == nullptr)
        return -1;
    // A starting size, not a limit: 640 x 480 begins with 460800 bytes and EmptyDestination
    // enlarges it when needed.
    dest->size = size_t(width) * size_t(height) * 3 / 2;
    if (dest->size < 4096)
        dest->size = 4096;
    dest->buffer = static_cast<unsigned char *>(malloc(dest->size));
    // Room for one band: 16 luma rows, then 8 rows of U and 8 of V.
    unsigned char *padded = padColumns ? static_cast<unsigned char *>(malloc(size_t(padW) * 16 + size_t(padCW) * 16))
                                       : nullptr;
    if (dest->buffer == nullptr || (padColumns && padded == nullptr)) {
        free(dest->buffer);
        free(dest);
        free(padded);
        return -1;
    }
    dest->pub.init_destination = InitDestination;
    dest->pub.empty_output_buffer = EmptyDestination;
    dest->pub.term_destination = TermDestination;

    jpeg_compress_struct cinfo;
    ErrorManager err;
    cinfo.err = ReturningErrors(&err);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        free(dest->buffer);
        free(dest);
        free(padded);
        return -1;
    }
    jpeg_create_compress(&cinfo);
    cinfo.dest = &dest->pub;
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_YCbCr;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, JCS_YCbCr);
    // Raw input bypasses libjpeg's colour conversion and downsampling. It has to follow
    // jpeg_set_defaults, which resets the flag, just as the sampling factors have to follow
    // jpeg_set_colorspace.
    cinfo.raw_data_in = TRUE;
    cinfo.arith_code = FALSE;
    // Luma at 2 x 2 against chroma at 1 x 1 is the 4:2:0 layout of I420, so 16 luma rows go with 8
    // rows of each chroma plane.
    cinfo.comp_info[0].h_samp_factor = 2;
    cinfo.comp_info[0].v_samp_factor = 2;
    cinfo.comp_info[1].h_samp_factor = 1;
    cinfo.comp_info[1].v_samp_factor = 1;
    cinfo.comp_info[2].h_samp_factor = 1;
    cinfo.comp_info[2].v_samp_factor = 1;
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.CCIR601_sampling = TRUE;
    jpeg_start_compress(&cinfo, TRUE);

    JSAMPROW rowsY[16], rowsU[8], rowsV[8];
    JSAMPARRAY planes[3] = {rowsY, rowsU, rowsV};
    for (int y0 = 0; y0 < height; y0 += 16) {
        // Rows below the picture repeat its last row; columns right of it its last column.
        for (int k = 0; k < 16; ++k) {
            // With height 1080 the last band starts at 1072, and its rows from 1080 to 1087 repeat
            // row 1079.
            int y = y0 + k < height ? y0 + k : height - 1;
            const unsigned char *src = planeY + size_t(y) * size_t(width);
            if (padColumns) {
                unsigned char *dst = padded + size_t(k) * size_t(padW);
                PadRow(dst, src, width, padW);
                rowsY[k] = dst;
            } else {
                rowsY[k] = const_cast<unsigned char *>(src);
            }
        }
        for (int k = 0; k < 8; ++k) {
            // Clamped to the chroma height: for 1080 rows the last band asks for 536 to 543 and
            // gets 539 from there on.
            int y = y0 / 2 + k < chromaH ? y0 / 2 + k : chromaH - 1;
            const unsigned char *srcU = planeU + size_t(y) * size_t(chromaW);
            const unsigned char *srcV = planeV + size_t(y) * size_t(chromaW);
            if (padColumns) {
                // The U rows start behind the 16 luma rows, the V rows 8 chroma rows further on.
                // The area is reused for the next band, so the rows must be encoded before the
                // loop goes round.
                unsigned char *dstU = padded + size_t(padW) * 16 + size_t(k) * size_t(padCW);
                unsigned char *dstV = dstU + size_t(padCW) * 8;
                PadRow(dstU, srcU, chromaW, padCW);
                PadRow(dstV, srcV, chromaW, padCW);
                rowsU[k] = dstU;
                rowsV[k] = dstV;
            } else {
                rowsU[k] = const_cast<unsigned char *>(srcU);
                rowsV[k] = const_cast<unsigned char *>(srcV);
            }
        }
        jpeg_write_raw_data(&cinfo, planes, 16);
    }
    jpeg_finish_compress(&cinfo);
    // Valid only after jpeg_finish_compress has put out the last bytes: a 4096-byte buffer with 96
    // free holds a JPEG of 4000.
    size_t length = dest->size - dest->pub.free_in_buffer;
    jpeg_destroy_compress(&cinfo);
    free(padded);
    bool ok = WriteWholeFile(path, dest->buffer, length);
    free(dest->buffer);
    free(dest);
    return ok ? int(length) : -1;
}

} // namespace mediacore
