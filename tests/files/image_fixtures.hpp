#pragma once
// Small test images written in each format that opened files may have, through the same
// libraries the decoder uses (encoding side).
#include <filesystem>
#include <string>

#include "core/image.hpp"

namespace cvl::files::test_images {

// w×h, opaque, four flat quadrants of (red, green, blue, white): few colours (a GIF palette
// holds them), flat areas (JPEG keeps them close).
RgbaImage quadrants(std::uint32_t w, std::uint32_t h);

enum class Format { Png, Jpeg, Gif, Bmp, Tiff, Webp };
const char* name_of(Format f);
// Writes `image` to `path` in the format; false on failure.
bool write_image(const std::filesystem::path& path, const RgbaImage& image, Format f);

}  // namespace cvl::files::test_images
