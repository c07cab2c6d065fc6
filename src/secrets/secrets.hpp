#pragma once
// Sealing of secret values (tokens, authentication headers) before they are written to disk.
//
// A sealed value is the prefix below followed by the Base64 of a random nonce and the
// secretbox of the value, under a 32-byte key that is created on first use in
// $XDG_CONFIG_HOME/com.corvalinth.screencapture/secret.key (mode 0600, folder 0700). A value
// without the prefix was never sealed (an older or hand-edited file) and is taken as it is.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace cvl::secrets {

inline constexpr std::string_view kSealedPrefix = "cvl-sealed:v1:";
inline constexpr std::string_view kKeyFileName = "secret.key";

bool is_sealed(std::string_view stored);

// The key file's path (not created).
Result<std::filesystem::path> key_file_path();

// Seals a value; creates the key file when there is none yet.
Result<std::string> seal(std::string_view plain);

// The plain value of a sealed one; a value without the prefix answers unchanged. A sealed value
// that does not open under this user's key (another key, damaged text) is an error.
Result<std::string> unseal(std::string_view stored);

}  // namespace cvl::secrets
