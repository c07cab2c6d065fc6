/*
 * Makes a picture with known pixels and writes it to disk in one of six formats, so that the
 * loading tests can compare what comes back. write_image picks the encoder, and a false result
 * means that the file could not be produced. JPEG changes colours slightly. GIF and BMP drop
 * alpha, and GIF takes at most 256 different colours.
 */
#include "image_fixtures.hpp"

#include <gif_lib.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "capture/data_url.hpp"
#include "support/jpeg_fixture.hpp"

namespace cvl::files::test_images {
namespace {

// A stream that failed to open ignores the write and converts to false, so the one check at the
// end covers both steps.
bool write_bytes(const std::filesystem::path& p, const void* data, std::size_t n) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
  return static_cast<bool>(out);
}

bool write_jpeg(const std::filesystem::path& p, const RgbaImage& img) {
  auto bytes = test::encode_jpeg(img, 95);
  return write_bytes(p, bytes.data(), bytes.size());
}

bool write_gif(const std::filesystem::path& p, const RgbaImage& img) {
  std::vector<GifColorType> colours;
  std::vector<GifByteType> indices(std::size_t{img.width} * img.height);
  // Builds the palette while mapping pixels to it. k stops at the matching entry, or at the
  // palette's size when the colour is new; the four quadrant colours get indices 0 to 3.
  for (std::size_t i = 0; i < indices.size(); ++i) {
    const auto* px = &img.pixels[i * 4];
    std::size_t k = 0;
    while (k < colours.size() &&
           !(colours[k].Red == px[0] && colours[k].Green == px[1] && colours[k].Blue == px[2])) {
      ++k;
    }
    if (k == colours.size()) {
      // A one-byte index cannot address more than 256 colours.
      if (colours.size() == 256) return false;
      colours.push_back({px[0], px[1], px[2]});
    }
    indices[i] = static_cast<GifByteType>(k);
  }
  while (colours.size() < 256) colours.push_back({0, 0, 0});
  int error = 0;
  GifFileType* gif = EGifOpenFileName(p.c_str(), false, &error);
  if (gif == nullptr) return false;
  // giflib accepts only a power of two as the colour count, hence the padding to 256 above.
  ColorMapObject* map = GifMakeMapObject(256, colours.data());
  // The screen description must come before the image description, and both before the lines. The
  // null map makes the image use the global palette.
  bool ok = EGifPutScreenDesc(gif, img.width, img.height, 8, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, img.width, img.height, false, nullptr) == GIF_OK;
  for (std::uint32_t y = 0; ok && y < img.height; ++y) {
    ok = EGifPutLine(gif, &indices[std::size_t{y} * img.width], img.width) == GIF_OK;
  }
  GifFreeMapObject(map);
  // The close comes first in the expression so that it runs even when ok is already false; the
  // other way round, && would skip it and leak the handle.
  return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

bool write_bmp(const std::filesystem::path& p, const RgbaImage& img) {
  // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes, and (15 + 3) &
  // ~3 gives 16.
  const std::uint32_t stride = (img.width * 3 + 3) & ~3u;
  const std::uint32_t data_size = stride * img.height;
  // 54 is the 14-byte file header plus the 40-byte info header. Zero filling covers the padding
  // and the header fields not set below.
  std::vector<std::uint8_t> b(54 + data_size, 0);
  // memcpy is used because offsets such as 2 and 10 are not aligned for a 32-bit store. The bytes
  // go out in host order, which fits BMP on a little-endian machine.
  auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); };
  auto put16 = [&](std::size_t at, std::uint16_t v) { std::memcpy(&b[at], &v, 2); };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, 54 + data_size);
  put32(10, 54);
  put32(14, 40);
  put32(18, img.width);
  put32(22, img.height);  // bottom-up
  put16(26, 1);
  put16(28, 24);
  put32(34, data_size);
  for (std::uint32_t y = 0; y < img.height; ++y) {
    // The first row in the file is the bottom one of the picture: with a height of 48, y = 0 takes
    // row 47.
    const auto* src = img.pixels.data() + std::size_t{img.height - 1 - y} * img.width * 4;
    auto* dst = &b[54 + std::size_t{y} * stride];
    for (std::uint32_t x = 0; x < img.width; ++x) {
      // BMP stores blue, green, red, so the first and third channels change places.
      dst[x * 3 + 0] = src[x * 4 + 2];
      dst[x * 3 + 1] = src[x * 4 + 1];
      dst[x * 3 + 2] = src[x * 4 + 0];
    }
  }
  return write_bytes(p, b.data(), b.size());
}

bool write_tiff(const std::filesystem::path& p, const RgbaImage& img) {
  TIFF* t = TIFFOpen(p.c_str(), "w");
  if (t == nullptr) return false;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, img.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, img.height);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // Declares the fourth sample as alpha that is not multiplied into the colours, which is how the
  // pixels are stored.
  uint16_t extra = EXTRASAMPLE_UNASSALPHA;
  TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  bool ok = true;
  for (std::uint32_t y = 0; ok && y < img.height; ++y) {
    // TIFFWriteScanline takes a non-const buffer, hence the cast.
    auto* row = const_cast<std::uint8_t*>(img.pixels.data() + std::size_t{y} * img.width * 4);
    ok = TIFFWriteScanline(t, row, y, 0) == 1;
  }
  TIFFClose(t);
  return ok;
}

bool write_webp(const std::filesystem::path& p, const RgbaImage& img) {
  std::uint8_t* out = nullptr;
  std::size_t n = WebPEncodeLosslessRGBA(img.pixels.data(), static_cast<int>(img.width),
                                         static_cast<int>(img.height),
                                         static_cast<int>(img.width * 4), &out);
  bool ok = n > 0 && write_bytes(p, out, n);
  // The encoder allocates the buffer and the caller must free it. On failure the pointer is null,
  // which WebPFree accepts.
  WebPFree(out);
  return ok;
}

}  // namespace

RgbaImage quadrants(std::uint32_t w, std::uint32_t h) {
  RgbaImage img;
  img.width = w;
  img.height = h;
  img.pixels.resize(std::size_t{w} * h * 4);
  static const std::uint8_t colours[4][4] = {
      {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      // Adds 2 for the lower half and 1 for the right half: in a 64×48 picture, (40, 30) gives 3,
      // white. With an odd size the extra row or column goes to the lower or right part.
      int q = (y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0);
      std::memcpy(&img.pixels[(std::size_t{y} * w + x) * 4], colours[q], 4);
    }
  }
  return img;
}

// The tests also use this name as the file extension.
const char* name_of(Format f) {
  switch (f) {
    case Format::Png: return "png";
    case Format::Jpeg: return "jpeg";
    case Format::Gif: return "gif";
    case Format::Bmp: return "bmp";
    case Format::Tiff: return "tiff";
    case Format::Webp: return "webp";
  }
  return "?";
}

bool write_image(const std::filesystem::path& path, const RgbaImage& image, Format f) {
  switch (f) {
    case Format::Png: {
      auto bytes = capture::encode_png(image);
      // Encoding can fail, so the result is tested before its bytes are used.
      return bytes && write_bytes(path, bytes->data(), bytes->size());
    }
    case Format::Jpeg: return write_jpeg(path, image);
    case Format::Gif: return write_gif(path, image);
    case Format::Bmp: return write_bmp(path, image);
    case Format::Tiff: return write_tiff(path, image);
    case Format::Webp: return write_webp(path, image);
  }
  return false;
}

}  // namespace cvl::files::test_images
