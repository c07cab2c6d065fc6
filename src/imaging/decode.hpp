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

// Fixed limits of every decode.
inline constexpr std::uint32_t kMaxSide = 40'000;
inline constexpr std::uint64_t kMaxPixels = 80'000'000;
inline constexpr std::uint64_t kMaxBytes = 400'000'000;

inline constexpr std::string_view kUnreadableText = "la imagen no se pudo leer";
inline constexpr std::string_view kUndecodableText = "la imagen no se pudo decodificar";

std::optional<ImageFormat> guess_image_format(std::span<const std::uint8_t> bytes);

struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Recognises the format, reads only the header and checks the side and pixel limits: the first
// half of decode_image_limited, with the same texts. Allocates no pixel buffer.
Result<ImageSize> read_image_size(std::span<const std::uint8_t> bytes);

// Decoded to RGBA 8-bit (16-bit and float sources are reduced); first frame or page; pixels as
// stored (an orientation tag is not applied).
// Errors: "la imagen no se pudo leer", "la imagen es demasiado grande ({}×{}); el máximo es {}
// megapíxeles y {} px de lado", "la imagen no se pudo decodificar".
// The 400,000,000-byte budget is charged first with the decoded pixels in the decoder's own
// layout (a 16-bit RGBA image counts 8 bytes per pixel), and what is left bounds the decoder's
// working memory. No state, no lock: safe to call from several threads at once.
Result<RgbaImage> decode_image_limited(std::span<const std::uint8_t> bytes);

}  // namespace cvl::imaging
