// LAN datagrams and transfer frames (magic, header length, header JSON, then the image).
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "lan/protocol.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto d = cvl::lan::parse_lan_datagram(text)) {
    if (d->id.empty()) __builtin_trap();
  }
  // The frame as the receiver reads it: four magic bytes, a big-endian header length, the header.
  if (size >= 8 && std::equal(data, data + 4, cvl::lan::kMagic)) {
    std::uint32_t len = cvl::lan::read_be32(data + 4);
    if (len != 0 && len <= cvl::lan::kMaxHeaderBytes && len <= size - 8) {
      auto header = cvl::lan::parse_header_json(text.substr(8, len));
      if (header) {
        (void)cvl::lan::header_size(*header);
        if (auto fields = cvl::lan::read_header_fields(*header)) {
          (void)cvl::lan::sanitize_lan_filename(fields->filename);
        }
      }
      (void)cvl::lan::sniff_image_kind({data + 8 + len, size - 8 - len});
    }
  }
  auto name = cvl::lan::sanitize_lan_filename(text);
  if (name.empty() || name.find('/') != std::string::npos) __builtin_trap();
  return 0;
}
