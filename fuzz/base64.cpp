// Base64 and PNG data URLs as the pages and files hand them in.
#include <cstdint>
#include <string_view>

#include "capture/data_url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto decoded = cvl::capture::base64_decode(text);
  if (decoded) {
    // What the strict reader accepts is exactly what the writer writes for those bytes.
    if (cvl::capture::base64_encode(*decoded) != text) __builtin_trap();
  }
  (void)cvl::capture::decode_png_data_url(text);
  // Any bytes survive a round trip through the writer and the reader.
  auto again = cvl::capture::base64_decode(cvl::capture::base64_encode({data, size}));
  if (!again || *again != std::vector<std::uint8_t>(data, data + size)) __builtin_trap();
  return 0;
}
