/*
 * Computes the residuals of the Sub, Up, Average and Paeth filters for one row in a single pass,
 * sums the cost of each and of the unfiltered row, and writes out the cheapest. filter_row makes
 * the choice for both entry points, which differ only in whether filter_avx2 may fill the scratch
 * lanes or filter_scalar does it all. Both routes must give identical residuals and costs, so that
 * the output does not depend on the processor.
 */
#include "capture/png_filter.hpp"

#include <immintrin.h>

#include <cstdlib>
#include <cstring>

namespace cvl::capture::detail {
namespace {

// Distance in bytes to the same channel of the pixel on the left.
constexpr std::size_t kBpp = 4;

// Picks whichever of left (a), above (b) and upper left (c) lies nearest to a + b - c. The tie
// order a, b, c is fixed by the PNG format, as a decoder repeats this choice. For a 10, b 20, c 12
// the distances are 8, 2 and 6, so b wins.
inline std::uint8_t paeth(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  int pa = std::abs(int(b) - int(c));
  int pb = std::abs(int(a) - int(c));
  int pc = std::abs(int(a) + int(b) - 2 * int(c));
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// |x| of a residual read as a signed byte.
inline std::uint32_t residual_cost(std::uint8_t x) {
  // Negation wraps modulo 256: 250 costs 6, while 128 is its own negative and costs 128.
  std::uint8_t neg = static_cast<std::uint8_t>(-x);
  return x < neg ? x : neg;
}

struct Costs {
  std::uint64_t none = 0, sub = 0, up = 0, avg = 0, paeth = 0;
};

// Residuals of bytes [from, to) one by one.
void filter_scalar(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t from, std::size_t to,
                   std::uint8_t* sub, std::uint8_t* up, std::uint8_t* avg, std::uint8_t* pae, Costs& k) {
  for (std::size_t i = from; i < to; ++i) {
    const std::uint8_t x = cur[i], b = prev[i];
    // The first pixel has no left neighbour, so a and c count as zero there.
    const std::uint8_t a = i >= kBpp ? cur[i - kBpp] : 0, c = i >= kBpp ? prev[i - kBpp] : 0;
    sub[i] = static_cast<std::uint8_t>(x - a);
    up[i] = static_cast<std::uint8_t>(x - b);
    // The sum is taken as int to keep its carry: 200 and 100 average to 150, where an 8-bit sum
    // would give 22.
    avg[i] = static_cast<std::uint8_t>(x - ((int(a) + int(b)) >> 1));
    pae[i] = static_cast<std::uint8_t>(x - paeth(a, b, c));
    k.none += residual_cost(x);
    k.sub += residual_cost(sub[i]);
    k.up += residual_cost(up[i]);
    k.avg += residual_cost(avg[i]);
    k.paeth += residual_cost(pae[i]);
  }
}

// Takes bytes widened to 16 bits, since the differences reach 255 either way and their sum 510.
__attribute__((target("avx2"))) inline __m256i paeth_predict_16(__m256i a, __m256i b, __m256i c) {
  const __m256i bc = _mm256_sub_epi16(b, c);  // p - a
  const __m256i ac = _mm256_sub_epi16(a, c);  // p - b
  const __m256i pa = _mm256_abs_epi16(bc);
  const __m256i pb = _mm256_abs_epi16(ac);
  const __m256i pc = _mm256_abs_epi16(_mm256_add_epi16(bc, ac));
  // a when pa <= pb and pa <= pc, else b when pb <= pc, else c.
  const __m256i not_a = _mm256_or_si256(_mm256_cmpgt_epi16(pa, pb), _mm256_cmpgt_epi16(pa, pc));
  const __m256i take_c = _mm256_cmpgt_epi16(pb, pc);
  // Comparison masks are all ones or all zeros per 16-bit lane, so the byte-wise blend moves whole
  // lanes.
  const __m256i bc_pick = _mm256_blendv_epi8(b, c, take_c);
  return _mm256_blendv_epi8(a, bc_pick, not_a);
}

// Leaves four 64-bit partial sums. The absolute value of -128 stays 0x80 and is summed as unsigned
// 128, in agreement with residual_cost.
__attribute__((target("avx2"))) inline __m256i cost_of(__m256i v) {
  return _mm256_sad_epu8(_mm256_abs_epi8(v), _mm256_setzero_si256());
}

__attribute__((target("avx2"))) std::uint64_t sum4(__m256i v) {
  alignas(32) std::uint64_t t[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(t), v);
  return t[0] + t[1] + t[2] + t[3];
}

__attribute__((target("avx2"))) void filter_avx2(const std::uint8_t* cur, const std::uint8_t* prev,
                                                  std::size_t n, std::uint8_t* sub, std::uint8_t* up,
                                                  std::uint8_t* avg, std::uint8_t* pae, Costs& k) {
  // The first pixel is done one byte at a time because the vector loop reads kBpp bytes back,
  // which would fall before the start of the row.
  const std::size_t head = n < kBpp ? n : kBpp;
  filter_scalar(cur, prev, 0, head, sub, up, avg, pae, k);
  std::size_t i = head;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i one = _mm256_set1_epi8(1);
  __m256i c_none = zero, c_sub = zero, c_up = zero, c_avg = zero, c_pae = zero;
  for (; i + 32 <= n; i += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cur + i));
    // Left neighbours come from the raw row, not from earlier results, so 32 bytes can be filtered
    // at once.
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cur + i - kBpp));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(prev + i));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(prev + i - kBpp));
    const __m256i r_sub = _mm256_sub_epi8(x, a);
    const __m256i r_up = _mm256_sub_epi8(x, b);
    // floor((a + b) / 2) = rounded-up average minus the carry of the odd sum
    const __m256i avg_floor =
        _mm256_sub_epi8(_mm256_avg_epu8(a, b), _mm256_and_si256(_mm256_xor_si256(a, b), one));
    const __m256i r_avg = _mm256_sub_epi8(x, avg_floor);
    const __m256i pred_lo = paeth_predict_16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero),
                                             _mm256_unpacklo_epi8(c, zero));
    const __m256i pred_hi = paeth_predict_16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero),
                                             _mm256_unpackhi_epi8(c, zero));
    // Unpacking and packing both work within 128-bit halves, so the bytes return to their original
    // order. Predictions are 0 to 255 and pass the saturation unchanged.
    const __m256i r_pae = _mm256_sub_epi8(x, _mm256_packus_epi16(pred_lo, pred_hi));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sub + i), r_sub);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(up + i), r_up);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(avg + i), r_avg);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pae + i), r_pae);
    c_none = _mm256_add_epi64(c_none, cost_of(x));
    c_sub = _mm256_add_epi64(c_sub, cost_of(r_sub));
    c_up = _mm256_add_epi64(c_up, cost_of(r_up));
    c_avg = _mm256_add_epi64(c_avg, cost_of(r_avg));
    c_pae = _mm256_add_epi64(c_pae, cost_of(r_pae));
  }
  k.none += sum4(c_none);
  k.sub += sum4(c_sub);
  k.up += sum4(c_up);
  k.avg += sum4(c_avg);
  k.paeth += sum4(c_pae);
  // Finishes the fewer than 32 bytes left over: for n = 40 the loop covers 4 to 35 and this call
  // 36 to 39.
  filter_scalar(cur, prev, i, n, sub, up, avg, pae, k);
}

// Gates filter_avx2, whose instructions would fault on a processor without AVX2.
const bool kHaveAvx2 = __builtin_cpu_supports("avx2");

void filter_row(bool avx2, const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n,
                std::uint8_t* dst, std::uint8_t* scratch) {
  std::uint8_t* sub = scratch;
  std::uint8_t* up = scratch + n;
  std::uint8_t* avg = scratch + 2 * n;
  std::uint8_t* pae = scratch + 3 * n;
  Costs k;
  if (avx2) {
    filter_avx2(cur, prev, n, sub, up, avg, pae, k);
  } else {
    filter_scalar(cur, prev, 0, n, sub, up, avg, pae, k);
  }
  std::uint8_t type = 0;
  // The strict comparisons below let the lower filter type win a tie, so an all-zero row stays
  // unfiltered.
  std::uint64_t best = k.none;
  const std::uint8_t* src = cur;
  if (k.sub < best) best = k.sub, type = 1, src = sub;
  if (k.up < best) best = k.up, type = 2, src = up;
  if (k.avg < best) best = k.avg, type = 3, src = avg;
  if (k.paeth < best) best = k.paeth, type = 4, src = pae;
  dst[0] = type;
  std::memcpy(dst + 1, src, n);
}

}  // namespace

void filter_row_adaptive(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n,
                         std::uint8_t* dst, std::uint8_t* scratch) {
  filter_row(kHaveAvx2, cur, prev, n, dst, scratch);
}

void filter_row_adaptive_baseline(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n,
                                  std::uint8_t* dst, std::uint8_t* scratch) {
  filter_row(false, cur, prev, n, dst, scratch);
}

}  // namespace cvl::capture::detail
