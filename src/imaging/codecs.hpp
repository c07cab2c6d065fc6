#pragma once
// One reader per decodable format, behind the same two calls: the header's dimensions, and a
// full decode under limits. Error texts here are details for debugging only; the caller maps
// every failure to its own fixed text.
#include <cstdint>
#include <span>

#include "core/image.hpp"
#include "core/result.hpp"
#include "imaging/decode.hpp"

namespace cvl::imaging::detail {

using Bytes = std::span<const std::uint8_t>;

// What a decode may spend. The output in the decoder's native layout is charged first; the rest
// bounds the decoder's own working memory.
struct Limits {
  std::uint32_t max_width = kMaxSide;
  std::uint32_t max_height = kMaxSide;
  std::uint64_t budget = kMaxBytes;

  // Checks the dimensions and charges the native output (width × height × bytes per pixel).
  Status charge_output(std::uint32_t w, std::uint32_t h, std::uint64_t bytes_per_pixel) {
    if (w == 0 || h == 0) return fail("dimensión nula");
    if (w > max_width || h > max_height) return fail("dimensiones fuera de los límites");
    std::uint64_t need = std::uint64_t(w) * h * bytes_per_pixel;
    if (bytes_per_pixel != 0 && need / bytes_per_pixel / h != w) return fail("desborde");
    if (need > budget) return fail("sin presupuesto de memoria para los píxeles");
    budget -= need;
    return ok();
  }
  // Charges working memory of the decoder; fails when it does not fit what is left.
  Status charge(std::uint64_t bytes) {
    if (bytes > budget) return fail("sin presupuesto de memoria para el decodificador");
    budget -= bytes;
    return ok();
  }
};

// An RGBA image of w × h; the allocation itself is guarded (bad_alloc becomes an error).
Result<RgbaImage> make_rgba(std::uint32_t w, std::uint32_t h);

Result<ImageSize> png_size(Bytes b);
Result<RgbaImage> png_decode(Bytes b, Limits& limits);
Result<ImageSize> jpeg_size(Bytes b);
Result<RgbaImage> jpeg_decode(Bytes b, Limits& limits);
Result<ImageSize> gif_size(Bytes b);
Result<RgbaImage> gif_decode(Bytes b, Limits& limits);
Result<ImageSize> bmp_size(Bytes b);
Result<RgbaImage> bmp_decode(Bytes b, Limits& limits);
Result<ImageSize> tiff_size(Bytes b);
Result<RgbaImage> tiff_decode(Bytes b, Limits& limits);
Result<ImageSize> webp_size(Bytes b);
Result<RgbaImage> webp_decode(Bytes b, Limits& limits);

}  // namespace cvl::imaging::detail
