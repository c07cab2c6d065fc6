#pragma once
// Small helpers of the region tests: images made in memory, images read back with libpng, and
// the module's states made fresh for a harness.
#include <gtest/gtest.h>

#include <cstring>

#include "capture/data_url.hpp"
#include "png_reader.hpp"
#include "region/region.hpp"

namespace cvl::region::testutil {

// Each pixel encodes its own position: R = x, G = y, B = 7.
inline RgbaImage position_image(std::uint32_t w, std::uint32_t h) {
  RgbaImage img{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      auto* p = &img.pixels[(std::size_t{y} * w + x) * 4];
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = 7;
      p[3] = 255;
    }
  }
  return img;
}

inline std::string data_url_of(const RgbaImage& img) {
  auto url = capture::encode_png_data_url(img);
  EXPECT_TRUE(url.has_value());
  return url.value_or("");
}

inline RgbaImage read_png(const std::vector<std::uint8_t>& png) {
  auto dec = test::libpng_decode(png);
  EXPECT_TRUE(dec.has_value());
  return dec ? dec->image : RgbaImage{};
}

inline RgbaImage read_data_url(const std::string& url) {
  auto png = capture::decode_png_data_url(url);
  EXPECT_TRUE(png.has_value()) << url.substr(0, 40);
  return read_png(png.value_or(std::vector<std::uint8_t>{}));
}

inline ::testing::AssertionResult all_pixels(const RgbaImage& img, std::uint32_t rgb) {
  const std::uint8_t want[4] = {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                                static_cast<std::uint8_t>(rgb), 255};
  if (img.pixels.empty()) return ::testing::AssertionFailure() << "empty image";
  for (std::size_t i = 0; i < img.pixels.size(); i += 4) {
    if (std::memcmp(&img.pixels[i], want, 4) != 0) {
      return ::testing::AssertionFailure() << "pixel " << i / 4 << " is " << int(img.pixels[i]) << ","
                                           << int(img.pixels[i + 1]) << "," << int(img.pixels[i + 2]);
    }
  }
  return ::testing::AssertionSuccess();
}

// This module's managed states in `states`, fresh; text requests must not load the recognition
// engines here.
inline RegionSession& manage_region(States& states) {
  manage_states(states);
  auto& flags = states.get<RegionSession>();
  flags.ocr_warmup_started.store(true);
  return flags;
}

}  // namespace cvl::region::testutil
