#pragma once
// Bounded decoding of images that come from outside (opened files, LAN peers): the format is
// recognised from the content, dimensions are checked from the header before any pixel is
// allocated, and the decoder's memory is bounded.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/image.hpp"
#include "core/result.hpp"

namespace cvl::imaging {

enum class ImageFormat {
  Png, Jpeg, Gif, Webp, Tiff, Dds, Bmp, Ico, Hdr, Avif, OpenExr, Qoi, Pnm, Farbfeld
};

std::optional<ImageFormat> guess_image_format(std::span<const std::uint8_t> bytes);

// Decoded to RGBA 8-bit (16-bit and float sources are reduced); first frame or page.
// Errors: "la imagen no se pudo leer", "la imagen es demasiado grande ({}×{}); el máximo es {}
// megapíxeles y {} px de lado", "la imagen no se pudo decodificar".
Result<RgbaImage> decode_image_limited(std::span<const std::uint8_t> bytes);

}  // namespace cvl::imaging
