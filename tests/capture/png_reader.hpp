#pragma once
// Test-side PNG reading with libpng (an independent decoder) and a plain chunk walker.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/image.hpp"

namespace cvl::test {

struct PngChunk {
  std::string type;
  std::vector<std::uint8_t> data;
  bool crc_ok = false;
};

// The chunks after the signature; nullopt when the signature or the framing is broken.
std::optional<std::vector<PngChunk>> png_chunks(const std::vector<std::uint8_t>& png);

struct DecodedPng {
  RgbaImage image;
  int bit_depth = 0;
  int color_type = 0;
  int interlace = 0;
};
// Decodes with libpng without any transformation; the error text when libpng refuses.
std::optional<DecodedPng> libpng_decode(const std::vector<std::uint8_t>& png, std::string* error = nullptr);

}  // namespace cvl::test
