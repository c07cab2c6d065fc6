#pragma once
// PNG row filtering for 4-byte pixels: the five filter types are tried on every row and the
// one with the smallest sum of absolute (signed) residuals is kept.
#include <cstddef>
#include <cstdint>

namespace cvl::capture::detail {

// Writes the filter type byte and the filtered row (n bytes) at dst. prev is the raw row above
// (all zeros for the first row of the image). scratch holds at least 4 * n bytes.
void filter_row_adaptive(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n,
                         std::uint8_t* dst, std::uint8_t* scratch);
// The same without vector instructions (what processors without AVX2 run).
void filter_row_adaptive_baseline(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n,
                                  std::uint8_t* dst, std::uint8_t* scratch);

}  // namespace cvl::capture::detail
