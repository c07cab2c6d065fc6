#pragma once
// Verification of minisign signatures with libsodium (Ed25519, BLAKE2b-512 for prehashed ones).
//
// Public key: the key file's text (a comment line, then the key line) or, as the configuration
// holds it, that text in standard base64. The key line decodes to "Ed", an 8-byte key id and the
// 32-byte Ed25519 key.
// Signature: the .minisig file's text, or that text in standard base64 (the manifest's form):
//   untrusted comment: ...
//   base64("Ed" | "ED", key id, 64-byte signature)
//   trusted comment: ...
//   base64(64-byte global signature over the signature and the trusted comment's text)
// "ED" signs the BLAKE2b-512 hash of the file (prehashed), "Ed" signs the file itself (legacy).
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace cvl::autoupdate {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // without the "trusted comment: " prefix
  std::array<std::uint8_t, 64> global_signature{};
};

Result<PublicKey> parse_public_key(std::string_view text);
Result<Signature> parse_signature(std::string_view text);

// The key id as minisign prints it (16 upper-case hexadecimal digits, most significant first).
std::string key_id_hex(const std::array<std::uint8_t, 8>& id);

// Verifies the file's bytes: key id, the signature over the file (or its hash), and the global
// signature over the signature and the trusted comment. Any mismatch is an error.
Status verify(std::span<const std::uint8_t> data, const Signature& sig, const PublicKey& key);

}  // namespace cvl::autoupdate
