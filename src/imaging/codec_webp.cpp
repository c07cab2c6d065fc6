// WebP through libwebp: a still image decodes straight into the output; an animation yields its
// first frame through the animation decoder. libwebp takes no allocator, so its larger working
// buffers are charged from their known sizes before it runs.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

#include "imaging/codecs.hpp"

namespace cvl::imaging::detail {
namespace {

Result<WebPBitstreamFeatures> features_of(Bytes b) {
  WebPBitstreamFeatures f;
  if (WebPGetFeatures(b.data(), b.size(), &f) != VP8_STATUS_OK) return fail("cabecera WebP ilegible");
  if (f.width <= 0 || f.height <= 0) return fail("WebP vacío");
  return f;
}

struct AnimDeleter {
  void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};

// Lossless images keep a whole ARGB frame while decoding (plus a little per row); lossy ones
// work on a few rows of macroblocks.
std::uint64_t still_working_memory(const WebPBitstreamFeatures& f) {
  std::uint64_t w = std::uint64_t(f.width), h = std::uint64_t(f.height);
  return f.format == 2 ? w * h * 4 + w * 64 : w * 64 * 4;
}

}  // namespace

Result<ImageSize> webp_size(Bytes b) {
  auto f = CVL_TRY(features_of(b));
  return ImageSize{std::uint32_t(f.width), std::uint32_t(f.height)};
}

Result<RgbaImage> webp_decode(Bytes b, Limits& limits) {
  auto f = CVL_TRY(features_of(b));
  const std::uint32_t w = std::uint32_t(f.width), h = std::uint32_t(f.height);
  if (!f.has_animation) {
    CVL_TRY_VOID(limits.charge_output(w, h, f.has_alpha ? 4 : 3));
    CVL_TRY_VOID(limits.charge(still_working_memory(f)));
    auto img = CVL_TRY(make_rgba(w, h));
    if (!WebPDecodeRGBAInto(b.data(), b.size(), img.pixels.data(), img.pixels.size(), int(w) * 4)) {
      return fail("datos WebP dañados");
    }
    return img;
  }
  // The animation decoder composes on a canvas of its own and keeps the previous one.
  CVL_TRY_VOID(limits.charge_output(w, h, 4));
  CVL_TRY_VOID(limits.charge(std::uint64_t(w) * h * 4 * 2 + std::uint64_t(w) * h * 4));
  WebPAnimDecoderOptions opts;
  if (!WebPAnimDecoderOptionsInit(&opts)) return fail("libwebp");
  opts.color_mode = MODE_RGBA;
  opts.use_threads = 0;
  WebPData data{b.data(), b.size()};
  std::unique_ptr<WebPAnimDecoder, AnimDeleter> dec(WebPAnimDecoderNew(&data, &opts));
  if (!dec) return fail("animación WebP ilegible");
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(dec.get(), &info) || info.canvas_width != w || info.canvas_height != h) {
    return fail("lienzo WebP incoherente");
  }
  std::uint8_t* frame = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(dec.get(), &frame, &timestamp) || !frame) return fail("datos WebP dañados");
  auto img = CVL_TRY(make_rgba(w, h));
  std::memcpy(img.pixels.data(), frame, img.pixels.size());
  return img;
}

}  // namespace cvl::imaging::detail
