/*
 * Cuts a rectangle out of RGBA pixels, either straight from memory or by decoding a data URL,
 * cropping it and encoding the result again. Both roads pass through clamp_crop, so the row copy
 * in crop_pixels only addresses rows and columns within the image's width and height.
 */
#include "region/crop.hpp"

#include <algorithm>
#include <cstring>

#include "capture/data_url.hpp"
#include "imaging/decode.hpp"

namespace cvl::region {

CropRect clamp_crop(std::uint32_t w, std::uint32_t h, CropRect r) {
  if (w == 0 || h == 0) {
    // Nothing to cut from: the crop is empty in the empty direction.
    return CropRect{0, 0, w == 0 ? 0 : std::max<std::uint32_t>(1, std::min(r.width, w)),
                    h == 0 ? 0 : std::max<std::uint32_t>(1, std::min(r.height, h))};
  }
  CropRect out;
  // The early return has ruled out zero sides, so w - 1 cannot wrap. With w = 100, x = 90 and
  // width = 50 give a width of 10, while x = 150 becomes 99 with a width of 1.
  out.x = std::min(r.x, w - 1);
  out.y = std::min(r.y, h - 1);
  out.width = std::max<std::uint32_t>(1, std::min(r.width, w - out.x));
  out.height = std::max<std::uint32_t>(1, std::min(r.height, h - out.y));
  return out;
}

RgbaImage crop_pixels(const RgbaImage& image, CropRect r) {
  const CropRect c = clamp_crop(image.width, image.height, r);
  RgbaImage out;
  // clamp_crop may still answer one non-zero side here, so the image's own sides decide.
  if (image.width == 0 || image.height == 0) return out;
  out.width = c.width;
  out.height = c.height;
  out.pixels.resize(std::size_t{c.width} * c.height * 4);
  const std::size_t src_stride = std::size_t{image.width} * 4;
  const std::size_t row_bytes = std::size_t{c.width} * 4;
  for (std::uint32_t row = 0; row < c.height; ++row) {
    std::memcpy(out.pixels.data() + row * row_bytes,
                image.pixels.data() + (std::size_t{c.y} + row) * src_stride + std::size_t{c.x} * 4,
                row_bytes);
  }
  return out;
}

Result<std::string> crop_data_url(std::string_view data_url, CropRect r) {
  auto bytes = CVL_TRY(capture::decode_png_data_url(data_url));
  auto image = CVL_TRY(imaging::decode_image_limited(bytes));
  return capture::encode_png_data_url(crop_pixels(image, r));
}

}  // namespace cvl::region
