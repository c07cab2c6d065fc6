// What the updater reads from the network and the configuration: the release manifest, version
// texts, minisign keys and signatures.
#include <cstdint>
#include <string_view>

#include "autoupdate/minisign.hpp"
#include "autoupdate/updater.hpp"
#include "autoupdate/version.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  static const auto current = *cvl::autoupdate::parse_version("1.7.0");
  (void)cvl::autoupdate::read_manifest(text, current, "linux-x86_64");
  if (auto v = cvl::autoupdate::parse_version(text)) (void)cvl::autoupdate::compare_versions(*v, current);
  auto key = cvl::autoupdate::parse_public_key(text);
  auto sig = cvl::autoupdate::parse_signature(text);
  if (key && sig) (void)cvl::autoupdate::verify({data, size}, *sig, *key);
  return 0;
}
