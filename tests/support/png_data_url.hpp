#pragma once
// A PNG data URL around any bytes, as the page sends captures (the bytes need not be a PNG:
// the stores keep what they are given).
#include <cstdint>
#include <string>
#include <string_view>

#include "capture/data_url.hpp"

namespace cvl::test {

inline std::string data_url_of(std::string_view bytes) {
  return std::string(capture::kPngDataUrlPrefix) +
         capture::base64_encode({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

}  // namespace cvl::test
