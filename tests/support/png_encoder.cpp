// PNG files written to memory with libpng's simplified interface.
#include "png_encoder.h"

#include <png.h>

namespace testsupport {

// Encodes in two passes: the first call has no buffer and only reports how many bytes the file
// needs, the second fills a string of that size, which is then cut to the length written.
std::string EncodePng(const BYTE *rgb, int width, int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb, 0, nullptr))
        return "";
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb, 0, nullptr))
        return "";
    bytes.resize(size);
    return bytes;
}

}  // namespace testsupport
