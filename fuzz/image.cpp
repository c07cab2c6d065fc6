// Image files and LAN payloads: format sniffing, the header's size and the bounded decode.
#include <cstdint>
#include <span>

#include "imaging/decode.hpp"
#include "lan/protocol.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  (void)cvl::lan::sniff_image_kind(bytes);
  (void)cvl::imaging::guess_image_format(bytes);
  auto header = cvl::imaging::read_image_size(bytes);
  auto image = cvl::imaging::decode_image_limited(bytes);
  if (image) {
    // A decoded image has the size its header announced and four bytes per pixel.
    if (!header || header->width != image->width || header->height != image->height) __builtin_trap();
    if (image->pixels.size() != std::size_t(image->width) * image->height * 4) __builtin_trap();
  }
  return 0;
}
