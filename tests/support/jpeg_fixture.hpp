#pragma once
// JPEG fixtures for tests and benchmarks, encoded in memory with libjpeg. Header-only, so a
// program that includes it needs only libjpeg itself.
#include <cstdio>  // before jpeglib.h, which uses FILE
#include <jpeglib.h>

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include "core/image.hpp"

namespace cvl::test {

struct JpegOptions {
  int components = 3;  // samples per pixel handed to the encoder
  J_COLOR_SPACE space = JCS_RGB;
  int quality = 90;
  bool progressive = false;
  bool full_chroma = false;  // no chroma subsampling: single pixels keep their colour
  std::optional<int> exif_orientation;  // an APP1 Exif block with this Orientation
};

// `fill_row(y, row)` writes row y: width × components samples.
inline std::vector<std::uint8_t> encode_jpeg(
    std::uint32_t width, std::uint32_t height, const JpegOptions& o,
    const std::function<void(std::uint32_t, std::uint8_t*)>& fill_row) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = width;
  c.image_height = height;
  c.input_components = o.components;
  c.in_color_space = o.space;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, o.quality, TRUE);
  if (o.progressive) jpeg_simple_progression(&c);
  if (o.full_chroma) {
    for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  }
  jpeg_start_compress(&c, TRUE);
  if (o.exif_orientation) {
    // "Exif\0\0" + a little-endian TIFF header with one IFD entry: Orientation (0x0112).
    std::vector<std::uint8_t> exif{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2a, 0, 8, 0, 0, 0, 1, 0,
                                   0x12, 0x01, 3, 0, 1, 0, 0, 0, std::uint8_t(*o.exif_orientation),
                                   0, 0, 0, 0, 0, 0, 0};
    jpeg_write_marker(&c, JPEG_APP0 + 1, exif.data(), unsigned(exif.size()));
  }
  std::vector<std::uint8_t> row(std::size_t(width) * std::size_t(o.components));
  while (c.next_scanline < height) {
    fill_row(c.next_scanline, row.data());
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<std::uint8_t> out(mem, mem + size);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return out;
}

// An RGBA picture as a colour JPEG (alpha dropped).
inline std::vector<std::uint8_t> encode_jpeg(const RgbaImage& image, int quality) {
  const std::size_t stride = std::size_t(image.width) * 4;
  return encode_jpeg(image.width, image.height,
                     JpegOptions{.components = 4, .space = JCS_EXT_RGBA, .quality = quality},
                     [&](std::uint32_t y, std::uint8_t* row) {
                       const auto* src = image.pixels.data() + y * stride;
                       std::copy(src, src + stride, row);
                     });
}

}  // namespace cvl::test
