#pragma once
// The packaged front end: every file of the front end's build output, Brotli-compressed into the
// executable at build time and served from memory on the application's own scheme.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace cvl::shell {

struct PackagedFile {
  std::string_view key;                    // "/index.html", "/assets/index-....js"
  std::span<const unsigned char> brotli;   // one complete Brotli stream
  std::size_t size;                        // the file's own size
};

// The generated table (sorted by key).
std::span<const PackagedFile> packaged_files();

// The entry with exactly this key, or nothing.
const PackagedFile* find_packaged(std::string_view key);

// Maps a request URL of the application origin to the key that answers it: query and fragment
// cut off, origin dropped, one trailing "/" dropped, percent escapes decoded, then the key, the
// key + ".html", the key + "/index.html" and finally "/index.html" are tried.
const PackagedFile& resolve_request(std::string_view url, std::string_view origin);

// The path part of a request URL as a lookup key ("/" + decoded path, "/index.html" when empty).
std::string request_key(std::string_view url, std::string_view origin);

// "text/html", "text/javascript", "text/css", "image/svg+xml", ... by the key's extension.
std::string_view content_type(std::string_view key);
bool is_html(std::string_view key);

// Decompresses one entry into a new buffer.
Result<std::vector<std::uint8_t>> decompress(const PackagedFile& file);

}  // namespace cvl::shell
