/*
 * Finds, labels and unpacks the front end files held in memory. A URL is first reduced to a key by
 * request_key, then resolve_request looks that key and its variants up in the sorted table,
 * falling back to the main page. The entry found stays compressed until decompress is called, and
 * its key decides the content type.
 */
#include "shell/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace cvl::shell {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Replaces byte sequences that are not valid UTF-8 with U+FFFD.
std::string repair_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    // The lead byte's top bits give the sequence length: 0xC3 >> 5 is 6, so two bytes. Zero marks
    // a byte that can't start a sequence, such as a stray continuation byte.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool ok = n != 0 && i + n <= s.size();
    std::uint32_t cp = 0;
    if (ok) {
      cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
      for (std::size_t k = 1; k < n && ok; ++k) {
        auto d = static_cast<unsigned char>(s[i + k]);
        ok = (d >> 6) == 2;
        cp = (cp << 6) | (d & 0x3F);
      }
      // Rejects overlong forms, surrogates and values past U+10FFFF. C0 80, for instance, decodes
      // to 0, which is below 0x80 and so needed only one byte.
      ok = ok && !((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) ||
                   cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF));
    }
    if (ok) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      out.append("\xEF\xBF\xBD");
      // Only one byte is skipped, so valid text after a broken sequence survives: E2 82 41 becomes
      // two U+FFFD and "A".
      i += 1;
    }
  }
  return out;
}

std::string percent_decode(std::string_view s) {
  std::string raw;
  raw.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Incomplete or non-hex escapes are kept as they stand. Decoding is a single pass, so "%2541"
    // becomes "%41", not "A".
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        raw.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    raw.push_back(s[i]);
  }
  return repair_utf8(raw);
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

const PackagedFile* find_packaged(std::string_view key) {
  auto files = packaged_files();
  // The binary search needs the table sorted by the same byte order that string_view's < uses;
  // otherwise existing entries would be missed.
  auto it = std::lower_bound(files.begin(), files.end(), key,
                             [](const PackagedFile& f, std::string_view k) { return f.key < k; });
  if (it != files.end() && it->key == key) return &*it;
  return nullptr;
}

std::string request_key(std::string_view url, std::string_view origin) {
  auto cut = url.find_first_of("?#");
  if (cut != std::string_view::npos) url = url.substr(0, cut);
  std::string_view path;
  // A URL outside the origin, or the bare origin, leaves the path empty and so ends as
  // "/index.html".
  if (url.size() > origin.size() && url.substr(0, origin.size()) == origin) {
    path = url.substr(origin.size());
  }
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string decoded = percent_decode(path);
  if (decoded.empty()) return "/index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return "/" + decoded;
}

const PackagedFile& resolve_request(std::string_view url, std::string_view origin) {
  std::string key = request_key(url, origin);
  for (const std::string& k : {key, key + ".html", key + "/index.html"}) {
    if (const auto* f = find_packaged(k)) return *f;
  }
  const auto* page = find_packaged("/index.html");
  // The fallback is static because the caller receives a reference to it.
  if (page == nullptr) {
    // The build always packs the page; without it nothing can be served.
    static const PackagedFile kEmpty{"/index.html", {}, 0};
    return kEmpty;
  }
  return *page;
}

std::string_view content_type(std::string_view key) {
  struct Kind { std::string_view ext, type; };
  static constexpr Kind kKinds[] = {
      {".html", "text/html"},        {".js", "text/javascript"},  {".mjs", "text/javascript"},
      {".css", "text/css"},          {".svg", "image/svg+xml"},   {".png", "image/png"},
      {".json", "application/json"}, {".woff2", "font/woff2"},    {".ico", "image/x-icon"},
      {".wasm", "application/wasm"}, {".txt", "text/plain"},
  };
  for (const auto& k : kKinds) {
    // The comparison is case-sensitive, so ".PNG" falls through to the generic type.
    if (ends_with(key, k.ext)) return k.type;
  }
  return "application/octet-stream";
}

bool is_html(std::string_view key) { return ends_with(key, ".html"); }

Result<std::vector<std::uint8_t>> decompress(const PackagedFile& file) {
  std::vector<std::uint8_t> out(file.size);
  std::size_t out_size = out.size();
  // out_size goes in as the buffer's capacity and comes back as the bytes written; a stream
  // shorter than the recorded size is refused too.
  auto rc = BrotliDecoderDecompress(file.brotli.size(), file.brotli.data(), &out_size, out.data());
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || out_size != file.size) {
    return fail("archivo empaquetado dañado: " + std::string(file.key));
  }
  return out;
}

}  // namespace cvl::shell
