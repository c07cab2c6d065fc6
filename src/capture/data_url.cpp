#include "capture/data_url.hpp"

#include <array>
#include <cstring>

#include "platform/parallel.hpp"

namespace cvl::capture {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;
constexpr char kPad = '=';

constexpr std::array<std::uint8_t, 256> make_decode_table() {
  std::array<std::uint8_t, 256> t{};
  t.fill(kInvalid);
  for (std::uint8_t i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = i;
  return t;
}
constexpr auto kDecode = make_decode_table();

// Pairs of output characters for every 12-bit group: two table reads per three input bytes.
struct PairTable {
  std::array<char, 2 * 4096> chars{};
  constexpr PairTable() {
    for (int v = 0; v < 4096; ++v) {
      chars[2 * v] = kAlphabet[v >> 6];
      chars[2 * v + 1] = kAlphabet[v & 63];
    }
  }
};
constexpr PairTable kPairs;

// Encodes whole groups of three bytes (n is a multiple of 3).
void encode_groups(const std::uint8_t* in, std::size_t n, char* out) {
  for (std::size_t i = 0; i < n; i += 3, out += 4) {
    std::uint32_t v = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
    std::memcpy(out, &kPairs.chars[2 * (v >> 12)], 2);
    std::memcpy(out + 2, &kPairs.chars[2 * (v & 0xFFF)], 2);
  }
}

void encode_tail(const std::uint8_t* in, std::size_t n, char* out) {
  if (n == 0) return;
  std::uint32_t v = std::uint32_t{in[0]} << 16;
  if (n == 2) v |= std::uint32_t{in[1]} << 8;
  out[0] = kAlphabet[(v >> 18) & 63];
  out[1] = kAlphabet[(v >> 12) & 63];
  out[2] = n == 2 ? kAlphabet[(v >> 6) & 63] : kPad;
  out[3] = kPad;
}

// Writes the Base64 of bytes at out (4 * ceil(n / 3) characters); large inputs in parallel.
void encode_into(std::span<const std::uint8_t> bytes, char* out) {
  const std::size_t groups = bytes.size() / 3;
  constexpr std::size_t kPieceGroups = 1 << 16;  // 192 KiB of input per piece
  const std::size_t pieces = (groups + kPieceGroups - 1) / kPieceGroups;
  platform::parallel_for(pieces, pieces >= 4 ? platform::worker_threads() : 1, [&](std::size_t p) {
    std::size_t g0 = p * kPieceGroups, g1 = std::min(groups, g0 + kPieceGroups);
    encode_groups(bytes.data() + 3 * g0, 3 * (g1 - g0), out + 4 * g0);
  });
  encode_tail(bytes.data() + 3 * groups, bytes.size() - 3 * groups, out + 4 * groups);
}

std::string invalid_symbol(std::size_t offset, std::uint8_t byte) {
  return "Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  // Sized up front rather than with resize_and_overwrite: GCC 12's library gives short strings
  // the wrong length there.
  out.assign(4 * ((bytes.size() + 2) / 3), '\0');
  encode_into(bytes, out.data());
  return out;
}

// Strict standard Base64: canonical padding required, no unused bits set in the last symbol,
// nothing outside the alphabet. The first fault found is reported in the order below: a stray
// single trailing symbol, then the groups before the last one from left to right, then the last.
Result<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  const auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t len = text.size();
  const std::size_t rem = len % 4;
  if (rem == 1) {
    std::uint8_t last = in[len - 1];
    if (last != kPad && kDecode[last] == kInvalid) return fail(invalid_symbol(len - 1, last));
  }
  std::size_t body = len - rem;
  if (rem == 0) body = body >= 4 ? body - 4 : 0;

  std::vector<std::uint8_t> out(body / 4 * 3 + 3);
  std::uint8_t* o = out.data();
  for (std::size_t i = 0; i < body; i += 4, o += 3) {
    const std::uint8_t m0 = kDecode[in[i]], m1 = kDecode[in[i + 1]], m2 = kDecode[in[i + 2]],
                       m3 = kDecode[in[i + 3]];
    if (((m0 | m1 | m2 | m3) & 0xC0) != 0) {  // a symbol outside the alphabet (0xFF)
      for (std::size_t k = 0; k < 4; ++k) {
        if (kDecode[in[i + k]] == kInvalid) return fail(invalid_symbol(i + k, in[i + k]));
      }
    }
    const std::uint32_t v = (std::uint32_t{m0} << 18) | (std::uint32_t{m1} << 12) |
                            (std::uint32_t{m2} << 6) | m3;
    o[0] = static_cast<std::uint8_t>(v >> 16);
    o[1] = static_cast<std::uint8_t>(v >> 8);
    o[2] = static_cast<std::uint8_t>(v);
  }
  out.resize(body / 4 * 3);

  // The last group: 0 to 4 symbols, possibly padded.
  std::size_t morsels_count = 0, pads = 0, first_pad = 0;
  std::uint8_t morsels[4] = {0, 0, 0, 0};
  std::uint8_t last_symbol = 0;
  for (std::size_t k = 0; body + k < len; ++k) {
    std::uint8_t b = in[body + k];
    if (b == kPad) {
      if (k < 2) return fail(invalid_symbol(body + k, b));
      if (pads == 0) first_pad = k;
      ++pads;
      continue;
    }
    if (pads > 0) return fail(invalid_symbol(body + first_pad, kPad));
    std::uint8_t m = kDecode[b];
    if (m == kInvalid) return fail(invalid_symbol(body + k, b));
    last_symbol = b;
    morsels[morsels_count++] = m;
  }
  if (len != 0 && morsels_count < 2) {
    return fail("Invalid input length: " + std::to_string(body + morsels_count));
  }
  if ((pads + morsels_count) % 4 != 0) return fail("Invalid padding");
  const std::size_t tail_bytes = morsels_count * 6 / 8;
  std::uint32_t v = (std::uint32_t{morsels[0]} << 26) | (std::uint32_t{morsels[1]} << 20) |
                    (std::uint32_t{morsels[2]} << 14) | (std::uint32_t{morsels[3]} << 8);
  std::uint32_t unused = tail_bytes >= 4 ? 0 : (~0u >> (tail_bytes * 8));
  if ((v & unused) != 0) {
    return fail("Invalid last symbol " + std::to_string(last_symbol) + ", offset " +
                std::to_string(body + morsels_count - 1) + ".");
  }
  for (std::size_t k = 0; k < tail_bytes; ++k) out.push_back(static_cast<std::uint8_t>(v >> (24 - 8 * k)));
  return out;
}

Result<std::string> encode_png_data_url(const RgbaImage& image) {
  auto png = CVL_TRY(encode_png(image));
  std::string out;
  const std::size_t b64 = 4 * ((png.size() + 2) / 3);
  out.assign(kPngDataUrlPrefix.size() + b64, '\0');
  std::memcpy(out.data(), kPngDataUrlPrefix.data(), kPngDataUrlPrefix.size());
  encode_into(png, out.data() + kPngDataUrlPrefix.size());
  return out;
}

Result<std::vector<std::uint8_t>> decode_png_data_url(std::string_view text) {
  if (!text.starts_with(kPngDataUrlPrefix)) return fail("data URL PNG inválida");
  return base64_decode(text.substr(kPngDataUrlPrefix.size()));
}

OrderedJson CaptureImage::to_json() const {
  OrderedJson j = OrderedJson::object();
  j["image"] = image;
  j["scale"] = scale;
  return j;
}

}  // namespace cvl::capture
