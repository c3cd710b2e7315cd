// JPEG and PNG source bitmaps: decoded with libjpeg and libpng into a 24-bit bitmap, so that the
// drawing fall-backs read them like any other source.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>
#include <png.h>

#include "ddi/objects.h"

namespace platform::ddi {
namespace {

// A picture that decodes to more than this is refused rather than allocated.
constexpr ULONGLONG kLargestDecodedBytes = 0x10000000;

// The manager has to stay the first member: libjpeg hands back only a pointer to it, and JpegFail
// casts that to JpegError to reach the jump buffer.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void JpegFail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError *>(info->err)->jump, 1);
}
// Replaces libjpeg's handler for warnings and traces, so damage libjpeg can recover from neither
// prints nor fails the decode.
void JpegIgnoreMessage(j_common_ptr, int) {}

// libjpeg reports errors by a jump; nothing between setjmp and the jump owns a destructor.
bool DecodeJpeg(const BYTE *data, ULONG size, SURFOBJ &out) {
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegFail;
    error.manager.emit_message = JpegIgnoreMessage;
    // Armed before jpeg_create_decompress because that call can already report an error. Any later
    // failure lands here, releases libjpeg's memory and returns false.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    // The caller sized the buffer from sizlBitmap, so a picture whose own header disagrees would
    // be written past its rows or its end.
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK ||
        static_cast<LONG>(info.image_width) != out.sizlBitmap.cx ||
        static_cast<LONG>(info.image_height) != out.sizlBitmap.cy) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Set between reading the header, which fills in a default, and starting decompression, which
    // fixes the output layout. Blue comes first, as Read24 and Write24 expect.
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = static_cast<BYTE *>(out.pvScan0) +
                       static_cast<size_t>(info.output_scanline) * out.lDelta;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool DecodePng(const BYTE *data, ULONG size, SURFOBJ &out) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size))
        return false;
    if (static_cast<LONG>(image.width) != out.sizlBitmap.cx ||
        static_cast<LONG>(image.height) != out.sizlBitmap.cy) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_BGR;
    // With no background given, libpng composites transparent pixels onto what the buffer holds;
    // DecodePicture zeroes it, so they blend with black.
    int done = png_image_finish_read(&image, nullptr, out.pvScan0, out.lDelta, nullptr);
    png_image_free(&image);
    return done != 0;
}

}  // namespace

bool DecodePicture(const SURFOBJ &picture, DecodedPicture &decoded) {
    if ((picture.iBitmapFormat != BMF_JPEG && picture.iBitmapFormat != BMF_PNG) ||
        !picture.pvBits || picture.cjBits == 0)
        return false;
    ULONG stride = AlignedStride(BMF_24BPP, picture.sizlBitmap.cx);
    // Multiplied in 64 bits so that the limit sees the true size: a stride of 0x10000 over 0x10000
    // rows gives 0x100000000, which 32 bits would wrap to 0.
    ULONGLONG bytes = static_cast<ULONGLONG>(stride) * static_cast<ULONG>(picture.sizlBitmap.cy);
    if (stride == 0 || picture.sizlBitmap.cy <= 0 || bytes > kLargestDecodedBytes)
        return false;
    decoded.bits.reset(static_cast<BYTE *>(std::calloc(1, bytes)));
    if (!decoded.bits)
        return false;
    SURFOBJ &out = decoded.surface;
    out = SURFOBJ{};
    out.sizlBitmap = picture.sizlBitmap;
    out.cjBits = static_cast<ULONG>(bytes);
    out.pvBits = out.pvScan0 = decoded.bits.get();
    out.lDelta = static_cast<LONG>(stride);
    out.iBitmapFormat = BMF_24BPP;
    out.iType = STYPE_BITMAP;
    out.fjBitmap = BMF_TOPDOWN;
    const BYTE *data = static_cast<const BYTE *>(picture.pvBits);
    bool ok = picture.iBitmapFormat == BMF_JPEG ? DecodeJpeg(data, picture.cjBits, out)
                                                : DecodePng(data, picture.cjBits, out);
    if (!ok) {
        // A decode can fail after some rows are written, so the pixels and the surface pointing at
        // them are dropped together.
        decoded.bits.reset();
        out = SURFOBJ{};
    }
    return ok;
}

// Uncompressed surfaces come back as they are. For a picture FindSurface does not know, the result
// points into `storage` and lasts only as long as its pixels do.
const SURFOBJ *ReadableSurface(const SURFOBJ *surface, DecodedPicture &storage) {
    if (!surface)
        return nullptr;
    if (surface->iBitmapFormat == BMF_JPEG || surface->iBitmapFormat == BMF_PNG) {
        SurfaceObject *object = FindSurface(surface);
        if (!object)
            return DecodePicture(*surface, storage) ? &storage.surface : nullptr;
        // A known surface is decoded once and shared by later calls, with concurrent callers
        // waiting. A failed decode also uses up the flag: `decoded` stays null and later calls
        // return null without retrying.
        std::call_once(object->decodeOnce, [&] {
            auto made = std::make_unique<DecodedPicture>();
            if (DecodePicture(*surface, *made))
                object->decoded = std::move(made);
        });
        return object->decoded ? &object->decoded->surface : nullptr;
    }
    if (!PixelAccessFor(surface->iBitmapFormat).read || !surface->pvScan0)
        return nullptr;
    return surface;
}

}  // namespace platform::ddi
