#include "capture/png_filter.hpp"

#include <cstdlib>
#include <cstring>

namespace cvl::capture::detail {
namespace {

constexpr std::size_t kBpp = 4;

inline std::uint8_t paeth(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  int pa = std::abs(int(b) - int(c));
  int pb = std::abs(int(a) - int(c));
  int pc = std::abs(int(a) + int(b) - 2 * int(c));
  std::uint8_t ab = pb <= pc ? b : c;
  return (pa <= pb && pa <= pc) ? a : ab;
}

// |x| of a residual read as a signed byte.
inline std::uint32_t residual_cost(std::uint8_t x) {
  std::uint8_t neg = static_cast<std::uint8_t>(-x);
  return x < neg ? x : neg;
}

// One pass computing the Sub, Up, Average and Paeth residuals and all five costs. Written as
// plain loops over bytes so that the compiler can vectorise them; built once for AVX2 and once
// for the baseline, chosen at run time.
[[gnu::target_clones("avx2", "default")]]
void filter_row_impl(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n,
                     std::uint8_t* dst, std::uint8_t* scratch) {
  std::uint8_t* sub = scratch;
  std::uint8_t* up = scratch + n;
  std::uint8_t* avg = scratch + 2 * n;
  std::uint8_t* pae = scratch + 3 * n;
  std::uint32_t c_none = 0, c_sub = 0, c_up = 0, c_avg = 0, c_pae = 0;

  const std::size_t head = n < kBpp ? n : kBpp;
  for (std::size_t i = 0; i < head; ++i) {
    std::uint8_t x = cur[i], b = prev[i];
    sub[i] = x;
    up[i] = static_cast<std::uint8_t>(x - b);
    avg[i] = static_cast<std::uint8_t>(x - (b >> 1));
    pae[i] = static_cast<std::uint8_t>(x - b);  // a = c = 0: the predictor is b
  }
  for (std::size_t i = kBpp; i < n; ++i) {
    std::uint8_t x = cur[i], a = cur[i - kBpp], b = prev[i], c = prev[i - kBpp];
    sub[i] = static_cast<std::uint8_t>(x - a);
    up[i] = static_cast<std::uint8_t>(x - b);
    avg[i] = static_cast<std::uint8_t>(x - static_cast<std::uint8_t>((int(a) + int(b)) >> 1));
    pae[i] = static_cast<std::uint8_t>(x - paeth(a, b, c));
  }
  for (std::size_t i = 0; i < n; ++i) {
    c_none += residual_cost(cur[i]);
    c_sub += residual_cost(sub[i]);
    c_up += residual_cost(up[i]);
    c_avg += residual_cost(avg[i]);
    c_pae += residual_cost(pae[i]);
  }

  std::uint8_t type = 0;
  std::uint32_t best = c_none;
  const std::uint8_t* src = cur;
  if (c_sub < best) best = c_sub, type = 1, src = sub;
  if (c_up < best) best = c_up, type = 2, src = up;
  if (c_avg < best) best = c_avg, type = 3, src = avg;
  if (c_pae < best) best = c_pae, type = 4, src = pae;
  dst[0] = type;
  std::memcpy(dst + 1, src, n);
}

}  // namespace

void filter_row_adaptive(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n,
                         std::uint8_t* dst, std::uint8_t* scratch) {
  filter_row_impl(cur, prev, n, dst, scratch);
}

}  // namespace cvl::capture::detail
