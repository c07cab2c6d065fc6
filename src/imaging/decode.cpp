/*
 * Recognises an image by its leading bytes and decodes it to RGBA through the matching reader.
 * guess_image_format picks the format, codec_for turns it into a pair of functions, and
 * read_image_size runs the first of them and applies the side and pixel limits.
 * decode_image_limited passes that check before it runs the second function with a fresh budget.
 * Reader errors and standard exceptions are replaced by fixed texts on the way out.
 */
#include "imaging/decode.hpp"

#include <array>
#include <cstring>
#include <new>
#include <string>

#include "imaging/codecs.hpp"

namespace cvl::imaging {
namespace {

using detail::Bytes;

struct Signature {
  // The length comes from the sv literal, so zero bytes inside a signature count, as in
  // "MM\x00\x2a".
  std::string_view bytes;  // '?' positions listed in `any` are not compared
  std::uint32_t any_mask;  // bit i set: byte i is not compared
  ImageFormat format;
};

using namespace std::string_view_literals;

// First match wins; at most 16 leading bytes are looked at.
constexpr std::array kSignatures{
    Signature{"\x89PNG\r\n\x1a\n"sv, 0, ImageFormat::Png},
    Signature{"\xff\xd8\xff"sv, 0, ImageFormat::Jpeg},
    Signature{"GIF89a"sv, 0, ImageFormat::Gif},
    Signature{"GIF87a"sv, 0, ImageFormat::Gif},
    Signature{"RIFF????WEBP"sv, 0xf0, ImageFormat::Webp},
    Signature{"MM\x00\x2a"sv, 0, ImageFormat::Tiff},
    Signature{"II\x2a\x00"sv, 0, ImageFormat::Tiff},
    Signature{"DDS "sv, 0, ImageFormat::Dds},
    Signature{"BM"sv, 0, ImageFormat::Bmp},
    Signature{"\x00\x00\x01\x00"sv, 0, ImageFormat::Ico},
    Signature{"#?RADIANCE"sv, 0, ImageFormat::Hdr},
    Signature{"\x00\x00??ftypavif"sv, 0x0c, ImageFormat::Avif},
    Signature{"\x76\x2f\x31\x01"sv, 0, ImageFormat::OpenExr},
    Signature{"qoif"sv, 0, ImageFormat::Qoi},
    Signature{"P1"sv, 0, ImageFormat::Pnm},
    Signature{"P2"sv, 0, ImageFormat::Pnm},
    Signature{"P3"sv, 0, ImageFormat::Pnm},
    Signature{"P4"sv, 0, ImageFormat::Pnm},
    Signature{"P5"sv, 0, ImageFormat::Pnm},
    Signature{"P6"sv, 0, ImageFormat::Pnm},
    Signature{"P7"sv, 0, ImageFormat::Pnm},
    Signature{"farbfeld"sv, 0, ImageFormat::Farbfeld},
};

bool matches(const Signature& s, Bytes b) {
  if (b.size() < s.bytes.size()) return false;
  for (std::size_t i = 0; i < s.bytes.size(); ++i) {
    if (s.any_mask & (1u << i)) continue;
    // Plain char may be signed; without the cast 0x89 could become negative and never equal the
    // unsigned input byte.
    if (b[i] != static_cast<std::uint8_t>(s.bytes[i])) return false;
  }
  return true;
}

struct Codec {
  Result<ImageSize> (*size)(Bytes);
  Result<RgbaImage> (*decode)(Bytes, detail::Limits&);
};

// Only the formats decodable here have a codec.
std::optional<Codec> codec_for(ImageFormat f) {
  switch (f) {
    case ImageFormat::Png: return Codec{detail::png_size, detail::png_decode};
    case ImageFormat::Jpeg: return Codec{detail::jpeg_size, detail::jpeg_decode};
    case ImageFormat::Gif: return Codec{detail::gif_size, detail::gif_decode};
    case ImageFormat::Bmp: return Codec{detail::bmp_size, detail::bmp_decode};
    case ImageFormat::Tiff: return Codec{detail::tiff_size, detail::tiff_decode};
    case ImageFormat::Webp: return Codec{detail::webp_size, detail::webp_decode};
    // Recognised but not decodable here, such as Dds or Avif; callers report it as unreadable.
    default: return std::nullopt;
  }
}

std::string too_large_text(std::uint32_t w, std::uint32_t h) {
  return "la imagen es demasiado grande (" + std::to_string(w) + "×" + std::to_string(h) +
         "); el máximo es " + std::to_string(kMaxPixels / 1'000'000) + " megapíxeles y " +
         std::to_string(kMaxSide) + " px de lado";
}

}  // namespace

std::optional<ImageFormat> guess_image_format(std::span<const std::uint8_t> bytes) {
  // A signature longer than 16 bytes could never match, because matches refuses input shorter than
  // the signature.
  Bytes head = bytes.first(std::min<std::size_t>(bytes.size(), 16));
  for (const auto& s : kSignatures) {
    if (matches(s, head)) return s.format;
  }
  return std::nullopt;
}

Result<ImageSize> read_image_size(std::span<const std::uint8_t> bytes) {
  auto format = guess_image_format(bytes);
  if (!format) return fail(std::string(kUnreadableText));
  auto codec = codec_for(*format);
  if (!codec) return fail(std::string(kUnreadableText));
  // Starts as an error so that it can be assigned inside the try and checked after it.
  Result<ImageSize> size = fail(std::string(kUnreadableText));
  try {
    size = codec->size(bytes);
  } catch (const std::exception&) {
    return fail(std::string(kUnreadableText));
  }
  if (!size) return fail(std::string(kUnreadableText));
  // The product is taken in 64 bits. 10,000×8,000 is exactly 80,000,000 pixels and passes;
  // 10,001×8,000 does not, though both sides are allowed.
  if (size->width > kMaxSide || size->height > kMaxSide ||
      std::uint64_t(size->width) * size->height > kMaxPixels) {
    return fail(too_large_text(size->width, size->height));
  }
  return *size;
}

Result<RgbaImage> decode_image_limited(std::span<const std::uint8_t> bytes) {
  // Only the check matters, not the size: once it succeeds, the same bytes surely have a format
  // and a codec, so both dereferences below hold.
  CVL_TRY(read_image_size(bytes));
  // The format is recognised again and a fresh decoder reads the bytes under the limits.
  auto codec = codec_for(*guess_image_format(bytes));
  // New for each call, because decoders subtract from the budget. At 4 bytes per pixel, 80,000,000
  // pixels take 320,000,000 and leave 80,000,000 for working memory.
  detail::Limits limits;
  try {
    auto image = codec->decode(bytes, limits);
    if (!image) return fail(std::string(kUndecodableText));
    return image;
  } catch (const std::exception&) {
    return fail(std::string(kUndecodableText));
  }
}

namespace detail {

Result<RgbaImage> make_rgba(std::uint32_t w, std::uint32_t h) {
  RgbaImage img;
  img.width = w;
  img.height = h;
  try {
    // Widened before multiplying, so the byte count is not computed in 32 bits.
    img.pixels.resize(std::size_t(w) * h * 4);
  } catch (const std::bad_alloc&) {
    return fail("sin memoria");
  }
  return img;
}

}  // namespace detail
}  // namespace cvl::imaging
