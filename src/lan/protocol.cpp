/*
 * Builds, parses and checks the data that LAN peers exchange. Discovery datagrams and transfer
 * headers both travel as compact JSON; what a peer sent is checked by type field by field, and an
 * optional field that is missing or mistyped gets a default or stays empty. On the receiving side
 * a header's bytes go through the parser, then the size rule, then the reading of the remaining
 * fields, while image bytes are matched by signature separately. The functions share no mutable
 * state, so nothing here has to be called in a fixed order.
 */
#include "lan/protocol.hpp"

#include "core/json_limits.hpp"

#include <unistd.h>

#include <chrono>
#include <cstring>

#include "lan/text.hpp"

namespace cvl::lan {

std::string bad_size_text() {
  return "tamaño inválido o supera el límite (" + std::to_string(kMaxImageBytes / (1024 * 1024)) +
         " MB)";
}

// The suffix alone is enough: ".dev" itself selects the development port, while "dev" or
// "app.dev2" gets the default one.
std::uint16_t lan_port_for(std::string_view identifier) {
  return identifier.size() >= 4 && identifier.ends_with(".dev") ? kDevLanPort : kDefaultLanPort;
}

std::string make_instance_id() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // Nanoseconds are held in 128 bits, for which std::to_string has no overload, so the digits are
  // produced by hand below. A clock set before 1970 leaves the value at 0.
  unsigned __int128 ns = 0;
  if (ts.tv_sec >= 0) {
    ns = static_cast<unsigned __int128>(ts.tv_sec) * 1000000000u + static_cast<unsigned>(ts.tv_nsec);
  }
  std::string digits;
  // Digits come out lowest first, hence the insertion at the front. The body runs before the test
  // so that a value of 0 still yields "0" and not an empty string.
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(ns % 10)));
    ns /= 10;
  } while (ns != 0);
  return std::to_string(::getpid()) + "-" + digits;
}

namespace {
std::string compact(const auto& j) {
  // Strings reaching here came through JSON or were built from valid UTF-8; replace rather than
  // throw should anything slip through.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
}  // namespace

std::string build_lan_datagram(std::string_view t, std::string_view id, std::string_view name) {
  Json j = {{"id", std::string(id)}, {"name", std::string(name)}, {"t", std::string(t)}, {"v", 1}};
  return compact(j);
}

std::optional<Datagram> parse_lan_datagram(std::string_view bytes) {
  Json j = parse_outside_json(bytes);
  // Malformed input arrives as a discarded value, not an exception, so a bad datagram simply
  // yields nothing.
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  auto id = j.find("id");
  if (id == j.end() || !id->is_string() || id->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  Datagram d;
  d.id = id->get<std::string>();
  auto name = j.find("name");
  d.name = (name != j.end() && name->is_string()) ? name->get<std::string>()
                                                  : std::string(kDefaultPeerName);
  auto t = j.find("t");
  if (t != j.end() && t->is_string()) d.t = t->get<std::string>();
  return d;
}

std::string sanitize_lan_filename(std::string_view name) {
  auto cut = name.find_last_of("/\\");
  if (cut != std::string_view::npos) name = name.substr(cut + 1);
  // Trimming comes before the checks for special names, so " .. " is caught as "..". A path ending
  // in a separator, such as "fotos/", leaves an empty string and takes the default name. For
  // "C:\fotos\a.png" the result is "a.png".
  std::string out = trim_white_space(name);
  if (out.empty() || out == "." || out == "..") return std::string(kDefaultFileName);
  return out;
}

bool sniff_image_kind(std::span<const std::uint8_t> b) {
  auto starts = [&](std::initializer_list<std::uint8_t> sig) {
    return b.size() >= sig.size() && std::equal(sig.begin(), sig.end(), b.begin());
  };
  if (starts({0x89, 0x50, 0x4E, 0x47})) return true;
  if (starts({0xFF, 0xD8, 0xFF})) return true;
  if (starts({'G', 'I', 'F', '8'})) return true;
  if (starts({'B', 'M'})) return true;
  // A RIFF file has a 4-byte length between its tag and its format name, so "WEBP" sits at offset
  // 8. The size test must stay first: it keeps the comparison of bytes 8 to 11 inside the buffer.
  if (b.size() > 12 && starts({'R', 'I', 'F', 'F'}) && std::memcmp(b.data() + 8, "WEBP", 4) == 0) {
    return true;
  }
  return false;
}

std::string json_error_text(const nlohmann::json::parse_error& e, std::string_view input) {
  // nlohmann's what() reads "[json.exception.parse_error.N] parse error at line L, column C:
  // message"; keep the message and give the position in our own form.
  std::string msg = e.what();
  if (auto p = msg.find("parse error"); p != std::string::npos) {
    // When either marker is absent the message is left whole.
    if (auto q = msg.find(": ", p); q != std::string::npos) msg.erase(0, q + 2);
  }
  // Position: e.byte is 1-based and points past the offending character.
  std::size_t upto = e.byte == 0 ? 0 : std::min<std::size_t>(e.byte - 1, input.size());
  std::size_t line = 1, column = 0;
  for (std::size_t i = 0; i < upto; ++i) {
    if (input[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  // The reader quotes what it last read, and a peer's bytes need not be UTF-8.
  msg = to_valid_utf8(msg);
  if (e.byte == 0) return msg;
  return msg + " at line " + std::to_string(line) + " column " + std::to_string(column + 1);
}

Result<Json> parse_header_json(std::string_view bytes) {
  // A peer's header nested without bound would overflow the stack when copied or written out;
  // one holding a NUL would be read only up to it.
  if (const char* refusal = outside_json_refusal(bytes)) return fail(refusal);
  try {
    return Json::parse(bytes);
  } catch (const nlohmann::json::parse_error& e) {
    // parse_error derives from std::exception, so this handler has to come before the general one
    // or the position would be lost.
    return fail(json_error_text(e, bytes));
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

std::optional<std::uint64_t> header_size(const Json& header) {
  if (!header.is_object()) return std::nullopt;
  auto it = header.find("size");
  if (it == header.end()) return std::nullopt;
  std::uint64_t size;
  // Unsigned is tested first because is_number_integer also holds for unsigned values. The signed
  // branch then deals with numbers such as -5, which must be refused before the cast turns them
  // into huge sizes.
  if (it->is_number_unsigned()) {
    size = it->get<std::uint64_t>();
  } else if (it->is_number_integer()) {
    auto v = it->get<std::int64_t>();
    if (v < 0) return std::nullopt;
    size = static_cast<std::uint64_t>(v);
  } else {
    return std::nullopt;  // floats (1000.0, 1e3), strings, ...
  }
  // The limit is inclusive: 26214400 bytes pass and 26214401 do not. Callers may therefore use the
  // result as a read length without a further bound.
  if (size == 0 || size > kMaxImageBytes) return std::nullopt;
  return size;
}

// Only the size is mandatory. A successful size check also proves that the header is an object,
// which the lookups below rely on.
std::optional<HeaderFields> read_header_fields(const Json& header) {
  auto size = header_size(header);
  if (!size) return std::nullopt;
  HeaderFields f;
  f.size = *size;
  auto name = header.find("name");
  f.name = (name != header.end() && name->is_string()) ? name->get<std::string>()
                                                       : std::string(kDefaultPeerName);
  auto file = header.find("filename");
  f.filename = (file != header.end() && file->is_string())
                   ? sanitize_lan_filename(file->get_ref<const std::string&>())
                   : std::string(kDefaultFileName);
  return f;
}

std::string build_transfer_header(std::string_view filename, std::string_view name,
                                  std::uint64_t size) {
  // The ordered type writes keys in the order they are inserted, so moving these assignments
  // changes the bytes sent.
  OrderedJson j;
  j["filename"] = sanitize_lan_filename(filename);
  j["name"] = std::string(name);
  j["size"] = size;
  j["v"] = 1;
  return compact(j);
}

std::uint32_t read_be32(const std::uint8_t* p) {
  // Each byte is widened to 32 unsigned bits before shifting; otherwise it would be promoted to
  // int and a high first byte would reach the sign bit. Bytes 0, 0, 1, 2 give 258.
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

void write_be32(std::uint8_t* p, std::uint32_t v) {
  // The casts keep only the low 8 bits of each shifted value, so 8192 is written as 0, 0, 32, 0.
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

}  // namespace cvl::lan
