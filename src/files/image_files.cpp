/*
 * Loads an image file as a PNG data URL, optionally reduced to a thumbnail. Both public loaders go
 * through load, which checks the size, waits for a slot at the shared gate, then reads, decodes,
 * reduces if needed and encodes while holding it. The reduction works out the weights for columns
 * and rows separately and applies them one output row at a time.
 */
#include "core/unique_fd.hpp"
#include "files/image_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <vector>

#include "capture/data_url.hpp"
#include "imaging/decode.hpp"

namespace cvl::files {
namespace {

using Fd = UniqueFd;

// The size check is made on the open file, before any byte is read; a file that grows past the
// limit while it is read is refused as well.
Result<std::vector<std::uint8_t>> read_limited(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return fail(last_os_error());
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return fail(last_os_error());
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > kMaxImageFileBytes) return fail(file_too_large_text(size));

  std::vector<std::uint8_t> bytes;
  // For a 10-byte file the buffer holds 11: the first read can take all 10, and the next still has
  // room to report the end without enlarging the buffer.
  bytes.resize(static_cast<std::size_t>(size) + 1);  // one extra byte notices growth
  std::size_t have = 0;
  for (;;) {
    if (have == bytes.size()) {
      if (have > kMaxImageFileBytes) return fail(file_too_large_text(have));
      // Capped at one byte over the limit, which is enough to prove a file too large. Past the
      // check above the buffer is still below that cap, so it does grow and read is not called
      // with a zero length.
      bytes.resize(std::min<std::size_t>(bytes.size() * 2 + 4096, kMaxImageFileBytes + 1));
    }
    ssize_t got = ::read(fd.get(), bytes.data() + have, bytes.size() - have);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error());
    }
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  if (have > kMaxImageFileBytes) return fail(file_too_large_text(have));
  bytes.resize(have);
  return bytes;
}

Result<std::string> load(const std::filesystem::path& path, std::optional<std::uint32_t> max_side) {
  // A file over the limit is refused at once, without waiting for a turn at the gate.
  struct stat st{};
  // read_limited repeats this check on the open file, because the file can change while the load
  // waits at the gate.
  if (::stat(path.c_str(), &st) != 0) return fail(last_os_error());
  if (static_cast<std::uint64_t>(st.st_size) > kMaxImageFileBytes) {
    return fail(file_too_large_text(static_cast<std::uint64_t>(st.st_size)));
  }
  // Must stay a named local: it holds the slot until load returns, on failures too, whereas an
  // unnamed temporary would release it at once.
  ImageLoadGate::Pass pass(image_load_gate());
  auto bytes = CVL_TRY(read_limited(path));
  auto image = CVL_TRY(imaging::decode_image_limited(bytes));
  bytes = {};  // the file's bytes are not needed past this point
  if (max_side) {
    auto size = thumbnail_size(image.width, image.height, *max_side);
    if (size.width != image.width || size.height != image.height) {
      image = reduce_area_average(image, size);
    }
  }
  return capture::encode_png_data_url(image);
}

// For one output index: the source indices it covers and their weights (parts of a pixel).
struct Span {
  std::uint32_t first;
  std::vector<double> weights;
};

// Splits src pixels evenly over dst outputs. For 5 onto 2 the scale is 2.5: output 0 starts at 0
// with weights 1, 1, 0.5 and output 1 starts at 2 with weights 0.5, 1, 1, so pixel 2 is shared.
std::vector<Span> spans(std::uint32_t src, std::uint32_t dst) {
  std::vector<Span> out(dst);
  const double scale = static_cast<double>(src) / dst;
  for (std::uint32_t i = 0; i < dst; ++i) {
    const double a = i * scale;
    // Rounding could carry the last edge past src; the limits here and on last keep the indices
    // inside the source row.
    const double b = std::min<double>((i + 1) * scale, src);
    auto first = static_cast<std::uint32_t>(std::floor(a));
    auto last = std::min<std::uint32_t>(static_cast<std::uint32_t>(std::ceil(b)), src);
    out[i].first = first;
    for (std::uint32_t k = first; k < last; ++k) {
      double w = std::min<double>(k + 1, b) - std::max<double>(k, a);
      out[i].weights.push_back(std::max(w, 0.0));
    }
  }
  return out;
}

std::uint8_t to_byte(double v) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

}  // namespace

std::string file_too_large_text(std::uint64_t size) {
  return "el archivo pesa " + std::to_string(size / 1'048'576) + " MB; el máximo es " +
         std::to_string(kMaxImageFileBytes / 1'048'576) + " MB";
}

Size thumbnail_size(std::uint32_t width, std::uint32_t height, std::uint32_t max_side) {
  const std::uint64_t s = max_side == 0 ? 1 : max_side;
  const std::uint64_t m = std::max(width, height);
  // 4000x3000 with a max_side of 200 gives 200x150. 5000x10 with 100 gives a height of 0, raised
  // to 1. The products are 64-bit because width times s can exceed 32 bits.
  if (s < m) {
    auto w = static_cast<std::uint32_t>(std::uint64_t{width} * s / m);
    auto h = static_cast<std::uint32_t>(std::uint64_t{height} * s / m);
    return {std::max<std::uint32_t>(w, 1), std::max<std::uint32_t>(h, 1)};
  }
  return {std::max<std::uint32_t>(width, 1), std::max<std::uint32_t>(height, 1)};
}

RgbaImage reduce_area_average(const RgbaImage& src, Size out) {
  RgbaImage dst;
  dst.width = out.width;
  dst.height = out.height;
  dst.pixels.assign(std::size_t{out.width} * out.height * 4, 0);
  if (src.width == 0 || src.height == 0) return dst;
  const auto xs = spans(src.width, out.width);
  const auto ys = spans(src.height, out.height);
  // Source pixels per output pixel, the divisor that turns summed alpha into mean alpha.
  const double area = static_cast<double>(src.width) / out.width *
                      static_cast<double>(src.height) / out.height;
  // One source row band at a time: the rows of an output row summed (premultiplied), then
  // each output pixel summed across its columns.
  std::vector<double> band(std::size_t{src.width} * 4);
  for (std::uint32_t oy = 0; oy < out.height; ++oy) {
    std::fill(band.begin(), band.end(), 0.0);
    const Span& sy = ys[oy];
    for (std::size_t k = 0; k < sy.weights.size(); ++k) {
      const double wy = sy.weights[k];
      const std::uint8_t* row = src.pixels.data() + (std::size_t{sy.first} + k) * src.width * 4;
      for (std::uint32_t x = 0; x < src.width; ++x) {
        // Colour is summed multiplied by alpha and row weight, and b[3] sums the same factor, so
        // dividing by it later restores plain colour.
        const double a = row[x * 4 + 3] * wy;
        double* b = &band[std::size_t{x} * 4];
        b[0] += row[x * 4 + 0] * a;
        b[1] += row[x * 4 + 1] * a;
        b[2] += row[x * 4 + 2] * a;
        b[3] += a;
      }
    }
    std::uint8_t* out_row = dst.pixels.data() + std::size_t{oy} * out.width * 4;
    for (std::uint32_t ox = 0; ox < out.width; ++ox) {
      const Span& sx = xs[ox];
      double acc[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < sx.weights.size(); ++k) {
        const double wx = sx.weights[k];
        const double* b = &band[(std::size_t{sx.first} + k) * 4];
        for (int c = 0; c < 4; ++c) acc[c] += b[c] * wx;
      }
      std::uint8_t* p = out_row + std::size_t{ox} * 4;
      // A fully transparent area has no alpha to divide by, so its colour keeps the zeros from
      // assign. Opaque red beside a transparent pixel, reduced to one, gives red 255 and alpha
      // 127.5, rounded to 128.
      if (acc[3] > 0) {
        for (int c = 0; c < 3; ++c) p[c] = to_byte(acc[c] / acc[3]);
      }
      p[3] = to_byte(acc[3] / area);
    }
  }
  return dst;
}

ImageLoadGate::Pass::Pass(ImageLoadGate& g) : gate_(g) {
  gate_.slots_.acquire();
  int now = gate_.active_.fetch_add(1) + 1;
  int seen = gate_.peak_.load();
  // A failed exchange reloads seen, so the loop ends once this count is stored or another thread
  // has recorded one at least as high.
  while (now > seen && !gate_.peak_.compare_exchange_weak(seen, now)) {
  }
}

ImageLoadGate::Pass::~Pass() {
  // Counted out before the slot is released; in the other order a new load could enter first and
  // push the peak above the real limit.
  gate_.active_.fetch_sub(1);
  gate_.slots_.release();
}

ImageLoadGate& image_load_gate() {
  static ImageLoadGate gate;
  return gate;
}

Result<std::string> load_image_file(const std::filesystem::path& path) {
  return load(path, std::nullopt);
}

Result<std::string> load_image_thumb(const std::filesystem::path& path, std::uint32_t max_side) {
  return load(path, max_side);
}

}  // namespace cvl::files
