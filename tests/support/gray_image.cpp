#include "support/gray_image.h"

#include <png.h>

namespace zandel::testsupport {

GrayImage readpng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_GRAY;
    GrayImage result;
    result.width = static_cast<int>(image.width);
    result.height = static_cast<int>(image.height);
    result.pixels.resize(PNG_IMAGE_SIZE(image));
    // A white background for pages with transparent parts, as a viewer shows them.
    png_color white{255, 255, 255};
    if (!png_image_finish_read(&image, &white, result.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    return result;
}

}  // namespace zandel::testsupport
