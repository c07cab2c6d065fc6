#pragma once
// Per-user folders, resolved from the XDG variables at each call (tests point them elsewhere).
#include <filesystem>

#include "core/result.hpp"

namespace cvl {

// $XDG_DATA_HOME (else $HOME/.local/share) joined with the application identifier. Not created.
Result<std::filesystem::path> user_data_folder();
// $XDG_CONFIG_HOME (else $HOME/.config) joined with the application identifier. Not created.
Result<std::filesystem::path> user_config_folder();
// $XDG_RUNTIME_DIR, else the temporary folder.
std::filesystem::path user_runtime_folder();

}  // namespace cvl
