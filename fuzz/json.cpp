// JSON texts from outside: the refusals before parsing, then the reader.
#include <cstdint>
#include <string_view>

#include "core/json_limits.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  cvl::Json j = cvl::parse_outside_json(text);
  if (!j.is_discarded()) {
    if (cvl::outside_json_refusal(text) != nullptr) __builtin_trap();
    // What was read can be written and read again to the same value.
    std::string out = j.dump(-1, ' ', false, cvl::Json::error_handler_t::replace);
    cvl::Json back = cvl::parse_outside_json(out);
    if (back.is_discarded()) __builtin_trap();
  }
  return 0;
}
