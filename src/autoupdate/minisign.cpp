/*
 * Turns minisign key and signature texts into fixed-size values and checks data against them. Both
 * parsers first normalise the input to plain text, split it into lines and then decode the strict
 * base64 lines, so verify receives fields of known length. verify needs two valid signatures from
 * the same key: one over the data or its hash, one over the first signature plus the trusted
 * comment. The entry points that rely on libsodium initialise it themselves, so callers need no
 * setup.
 */
#include "autoupdate/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "capture/data_url.hpp"

namespace cvl::autoupdate {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
// The final space is part of the prefix: removing exactly this much leaves the comment text that
// the global signature covers.
constexpr std::string_view kTrusted = "trusted comment: ";

void ensure_sodium() {
  // sodium_init is safe to call from several threads and more than once.
  if (sodium_init() < 0) std::abort();
}

// The program's one strict Base64 reader (standard alphabet, padding required, nothing else);
// the characters of `ignore` are dropped first wherever they stand.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text, const char* ignore) {
  std::string kept;
  kept.reserve(text.size());
  for (char c : text) {
    // strchr also matches the terminating null of ignore, so a null character is tested
    // separately; it is kept and left for the strict decoder to refuse.
    if (ignore == nullptr || c == '\0' || std::strchr(ignore, c) == nullptr) kept.push_back(c);
  }
  auto bytes = capture::base64_decode(kept);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

// The file's text: as given when it already starts with the untrusted comment, else decoded
// from the one-string base64 form.
Result<std::string> file_text(std::string_view text, std::string_view what) {
  auto trimmed = text;
  while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.front()))) {
    trimmed.remove_prefix(1);
  }
  if (trimmed.starts_with(kUntrusted)) return std::string(trimmed);
  // Whitespace is dropped only for this outer layer, so a wrapped base64 string is accepted. The
  // key and signature lines inside are decoded with nothing ignored.
  auto bytes = base64_decode(trimmed, " \t\r\n");
  if (!bytes) return fail(std::string(what) + ": no es base64 válido");
  std::string decoded(bytes->begin(), bytes->end());
  if (!decoded.starts_with(kUntrusted)) {
    return fail(std::string(what) + ": falta el comentario inicial");
  }
  return decoded;
}

// The returned views point into text, so the caller must keep that string alive. "a\r\nb\n\n"
// gives "a", "b" and an empty line, and the last is removed; an empty line in the middle stays and
// counts.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto nl = text.find('\n');
    auto line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace

std::string key_id_hex(const std::array<std::uint8_t, 8>& id) {
  // Stored little-endian; minisign prints the 64-bit number.
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  // Walks from the last byte to the first, high half first: bytes 01 02 03 04 05 06 07 08 become
  // "0807060504030201".
  for (int i = 7; i >= 0; --i) {
    out += digits[id[static_cast<std::size_t>(i)] >> 4];
    out += digits[id[static_cast<std::size_t>(i)] & 15];
  }
  return out;
}

Result<PublicKey> parse_public_key(std::string_view text) {
  ensure_sodium();
  auto file = CVL_TRY(file_text(text, "clave pública"));
  auto lines = lines_of(file);
  if (lines.size() != 2) return fail("clave pública: se esperaban dos líneas");
  auto raw = base64_decode(lines[1], nullptr);
  // 42 is 2 algorithm bytes, 8 of key id and 32 of key, hence the offsets 2 and 10 below. Checking
  // the exact size first keeps the copies within bounds.
  if (!raw || raw->size() != 42) return fail("clave pública: línea de clave inválida");
  if ((*raw)[0] != 'E' || (*raw)[1] != 'd') return fail("clave pública: algoritmo no soportado");
  PublicKey k;
  std::copy_n(raw->begin() + 2, 8, k.key_id.begin());
  std::copy_n(raw->begin() + 10, 32, k.key.begin());
  return k;
}

Result<Signature> parse_signature(std::string_view text) {
  ensure_sodium();
  auto file = CVL_TRY(file_text(text, "firma"));
  auto lines = lines_of(file);
  if (lines.size() != 4) return fail("firma: se esperaban cuatro líneas");
  auto raw = base64_decode(lines[1], nullptr);
  // 74 is 2 algorithm bytes, 8 of key id and 64 of signature.
  if (!raw || raw->size() != 74) return fail("firma: línea de firma inválida");
  Signature s;
  // The case of the second letter alone selects the mode: "ED" for a signed hash, "Ed" for the
  // signed file.
  if ((*raw)[0] == 'E' && (*raw)[1] == 'D') {
    s.prehashed = true;
  } else if ((*raw)[0] == 'E' && (*raw)[1] == 'd') {
    s.prehashed = false;
  } else {
    return fail("firma: algoritmo no soportado");
  }
  std::copy_n(raw->begin() + 2, 8, s.key_id.begin());
  std::copy_n(raw->begin() + 10, 64, s.signature.begin());
  if (!lines[2].starts_with(kTrusted)) return fail("firma: falta el comentario de confianza");
  // Kept byte for byte, as any change, even to spacing, would make the global signature fail.
  s.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  auto global = base64_decode(lines[3], nullptr);
  if (!global || global->size() != 64) return fail("firma: firma global inválida");
  std::copy_n(global->begin(), 64, s.global_signature.begin());
  return s;
}

Status verify(std::span<const std::uint8_t> data, const Signature& sig, const PublicKey& key) {
  ensure_sodium();
  // Comparing ids first gives a message naming both keys; a matching id proves nothing until the
  // signatures below are checked.
  if (sig.key_id != key.key_id) {
    return fail("la firma es de otra clave (" + key_id_hex(sig.key_id) + ", se esperaba " +
                key_id_hex(key.key_id) + ")");
  }
  int rc;
  if (sig.prehashed) {
    // The maximum output is 64 bytes, the BLAKE2b-512 size that the signer used; another length
    // would give a different hash. No key is passed.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
    rc = crypto_sign_verify_detached(sig.signature.data(), hash.data(), hash.size(), key.key.data());
  } else {
    rc = crypto_sign_verify_detached(sig.signature.data(), data.data(), data.size(), key.key.data());
  }
  if (rc != 0) return fail("la firma del paquete no es válida");
  // Rebuilds the signed message: 64 signature bytes followed directly by the comment, so a 20-byte
  // comment gives 84 bytes.
  std::vector<std::uint8_t> global_msg(sig.signature.begin(), sig.signature.end());
  global_msg.insert(global_msg.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  // This ties the comment to this one signature; a comment taken from another signed package fails
  // here.
  if (crypto_sign_verify_detached(sig.global_signature.data(), global_msg.data(), global_msg.size(),
                                  key.key.data()) != 0) {
    return fail("la firma global (comentario de confianza) no es válida");
  }
  return {};
}

}  // namespace cvl::autoupdate
