// The PNG encoder behind every data URL. Capture is the hot path, so the image is cut into
// horizontal strips that are filtered and deflated in parallel; the pieces join into one
// standard zlib stream because every strip but the last ends with a full flush (byte aligned,
// no back-references across strips) and the Adler-32 checksums of the strips are combined.
// Each strip is its own IDAT chunk, with its CRC computed by the thread that built it.
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "capture/data_url.hpp"
#include "platform/parallel.hpp"
#include "capture/png_filter.hpp"
#include "core/diag.hpp"

namespace cvl::capture {
namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t kMaxStrips = 32;
constexpr std::size_t kMinStripBytes = 96 * 1024;  // smaller strips cost more than they save
constexpr std::size_t kBatchBytes = 64 * 1024;     // filtered rows handed to deflate at once

// A byte buffer that grows without zero-filling what deflate will overwrite anyway.
class ByteBuf {
 public:
  void reserve(std::size_t n) {
    if (n <= cap_) return;
    auto bigger = std::make_unique_for_overwrite<std::uint8_t[]>(n);
    if (size_ != 0) std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    cap_ = n;
  }
  std::uint8_t* data() { return data_.get(); }
  const std::uint8_t* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return cap_; }
  void set_size(std::size_t n) { size_ = n; }
  void append(const void* p, std::size_t n) {
    reserve(std::max(size_ + n, cap_ * 2));
    std::memcpy(data_.get() + size_, p, n);
    size_ += n;
  }

 private:
  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t size_ = 0, cap_ = 0;
};

void put_be32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

std::uint32_t crc(std::uint32_t init, const std::uint8_t* p, std::size_t n) {
  return crc32_gzip_refl(init, p, n);
}

struct Strip {
  std::size_t row_begin = 0, row_end = 0;
  ByteBuf chunk;            // length, "IDAT", data (zlib header first, deflate) and, unless the
                            // last strip, the CRC
  std::uint32_t adler = 1;  // of this strip's filtered bytes
  std::uint32_t crc = 0;    // running CRC over "IDAT" and the data, not yet stored for the last
  std::size_t filtered_bytes = 0;
  bool ok = true;
};

// Filters and deflates one strip into its IDAT chunk.
void encode_strip(const RgbaImage& img, Strip& s, bool first, bool last) {
  const std::size_t stride = std::size_t{img.width} * 4;
  const std::size_t row_bytes = stride + 1;
  const std::size_t rows = s.row_end - s.row_begin;
  const std::size_t batch_rows = std::max<std::size_t>(1, kBatchBytes / row_bytes);

  auto zero_row = std::make_unique<std::uint8_t[]>(stride);  // the row above the image
  auto scratch = std::make_unique_for_overwrite<std::uint8_t[]>(4 * stride);
  auto batch = std::make_unique_for_overwrite<std::uint8_t[]>(batch_rows * row_bytes);
  auto level_buf = std::make_unique_for_overwrite<std::uint8_t[]>(ISAL_DEF_LVL1_DEFAULT);

  const std::size_t raw = rows * row_bytes;
  s.chunk.reserve(raw / 2 + 4096);
  std::size_t pos = 8;  // length and type are written at the end
  if (first) {
    s.chunk.data()[pos++] = 0x78;  // deflate, 32 KiB window
    s.chunk.data()[pos++] = 0x01;  // fastest compression, no preset dictionary
  }

  isal_zstream zs;
  isal_deflate_init(&zs);
  zs.level = 1;
  zs.level_buf = level_buf.get();
  zs.level_buf_size = ISAL_DEF_LVL1_DEFAULT;
  zs.gzip_flag = IGZIP_DEFLATE;

  const std::uint8_t* px = img.pixels.data();
  for (std::size_t r = s.row_begin; r < s.row_end;) {
    const std::size_t n = std::min(batch_rows, s.row_end - r);
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint8_t* cur = px + (r + k) * stride;
      const std::uint8_t* prev = r + k == 0 ? zero_row.get() : cur - stride;
      detail::filter_row_adaptive(cur, prev, stride, batch.get() + k * row_bytes, scratch.get());
    }
    r += n;
    const std::size_t len = n * row_bytes;
    s.adler = adler32(s.adler, batch.get(), static_cast<uInt>(len));
    s.filtered_bytes += len;

    const bool final_batch = r == s.row_end;
    zs.next_in = batch.get();
    zs.avail_in = static_cast<std::uint32_t>(len);
    zs.flush = final_batch && !last ? FULL_FLUSH : NO_FLUSH;
    zs.end_of_stream = final_batch && last ? 1 : 0;
    for (;;) {
      if (s.chunk.capacity() - pos < 64 * 1024) {
        s.chunk.set_size(pos);
        s.chunk.reserve(s.chunk.capacity() + std::max<std::size_t>(raw / 4, 256 * 1024));
      }
      zs.next_out = s.chunk.data() + pos;
      zs.avail_out = static_cast<std::uint32_t>(
          std::min<std::size_t>(s.chunk.capacity() - pos - 8, UINT32_MAX));
      const std::uint32_t before = zs.avail_out;
      if (isal_deflate(&zs) != COMP_OK) {
        s.ok = false;
        return;
      }
      pos += before - zs.avail_out;
      const bool drained = zs.avail_in == 0 && zs.avail_out != 0;
      if (drained && (!zs.end_of_stream || zs.internal_state.state == ZSTATE_END)) break;
    }
  }
  s.chunk.set_size(pos);
  const std::size_t data_len = pos - 8;
  put_be32(s.chunk.data(), static_cast<std::uint32_t>(data_len + (last ? 4 : 0)));
  std::memcpy(s.chunk.data() + 4, "IDAT", 4);
  s.crc = crc(0, s.chunk.data() + 4, data_len + 4);
  if (!last) {
    std::uint8_t be[4];
    put_be32(be, s.crc);
    s.chunk.append(be, 4);
  }
}

void append_chunk(ByteBuf& out, const char* type, const std::uint8_t* data, std::size_t n) {
  std::uint8_t head[8];
  put_be32(head, static_cast<std::uint32_t>(n));
  std::memcpy(head + 4, type, 4);
  out.append(head, 8);
  if (n) out.append(data, n);
  std::uint32_t c = crc(crc(0, head + 4, 4), data, n);
  std::uint8_t be[4];
  put_be32(be, c);
  out.append(be, 4);
}

}  // namespace

Result<std::vector<std::uint8_t>> encode_png(const RgbaImage& img) {
  if (img.width == 0) return fail("Zero width not allowed");
  if (img.height == 0) return fail("Zero height not allowed");
  if (img.width > 0x7FFFFFFFu || img.height > 0x7FFFFFFFu) return fail("Invalid dimensions");
  const std::size_t stride = std::size_t{img.width} * 4;
  if (img.pixels.size() != stride * img.height) fatal("[capture] el búfer de píxeles no mide ancho × alto × 4");

  const std::size_t row_bytes = stride + 1;
  const std::size_t total = row_bytes * img.height;
  const std::size_t strips_n = std::clamp<std::size_t>(
      std::min<std::size_t>(total / kMinStripBytes, kMaxStrips), 1, img.height);
  std::vector<Strip> strips(strips_n);
  for (std::size_t i = 0; i < strips_n; ++i) {
    strips[i].row_begin = img.height * i / strips_n;
    strips[i].row_end = img.height * (i + 1) / strips_n;
  }
  platform::parallel_for(strips_n, platform::worker_threads(), [&](std::size_t i) {
    encode_strip(img, strips[i], i == 0, i + 1 == strips_n);
  });

  std::uint32_t adler = 1;
  std::size_t size = 8 + 25 + 12;
  for (const auto& s : strips) {
    if (!s.ok) return fail("PNG: deflate failed");
    adler = adler32_combine(adler, s.adler, static_cast<z_off_t>(s.filtered_bytes));
    size += s.chunk.size();
  }
  size += 8;  // Adler-32 and the last chunk's CRC

  std::vector<std::uint8_t> out;
  out.reserve(size);
  out.insert(out.end(), kSignature, kSignature + 8);
  std::uint8_t ihdr[13];
  put_be32(ihdr, img.width);
  put_be32(ihdr + 4, img.height);
  ihdr[8] = 8;   // bit depth
  ihdr[9] = 6;   // truecolour with alpha
  ihdr[10] = 0;  // deflate
  ihdr[11] = 0;  // adaptive filtering
  ihdr[12] = 0;  // not interlaced
  {
    ByteBuf tmp;
    append_chunk(tmp, "IHDR", ihdr, sizeof ihdr);
    out.insert(out.end(), tmp.data(), tmp.data() + tmp.size());
  }
  for (std::size_t i = 0; i < strips_n; ++i) {
    const auto& c = strips[i].chunk;
    out.insert(out.end(), c.data(), c.data() + c.size());
  }
  std::uint8_t tail[8];
  put_be32(tail, adler);
  put_be32(tail + 4, crc(strips.back().crc, tail, 4));
  out.insert(out.end(), tail, tail + 8);
  {
    ByteBuf tmp;
    append_chunk(tmp, "IEND", nullptr, 0);
    out.insert(out.end(), tmp.data(), tmp.data() + tmp.size());
  }
  return out;
}

}  // namespace cvl::capture
