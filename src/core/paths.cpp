/*
 * Builds per-user folders from environment variables, accepting only absolute values; nothing is
 * cached.
 */
#include "core/paths.hpp"

#include <cstdlib>
#include <string>

#include "core/identity.hpp"

namespace cvl {
namespace {

Result<std::filesystem::path> xdg_base(const char* var, const char* fallback_under_home) {
  const char* v = std::getenv(var);
  // An empty or relative value counts as unset, so the result never depends on the current folder.
  if (v != nullptr && v[0] == '/') return std::filesystem::path(v);
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    return fail(std::string("no se pudo resolver la carpeta de datos: falta ") + var + " y HOME");
  }
  // With XDG_DATA_HOME unset and HOME=/home/u this gives /home/u/.local/share. The fallback must
  // stay relative, since an absolute right side would replace home.
  return std::filesystem::path(home) / fallback_under_home;
}

}  // namespace

Result<std::filesystem::path> user_data_folder() {
  auto base = CVL_TRY(xdg_base("XDG_DATA_HOME", ".local/share"));
  return base / std::string(kIdentifier);
}

Result<std::filesystem::path> user_config_folder() {
  auto base = CVL_TRY(xdg_base("XDG_CONFIG_HOME", ".config"));
  return base / std::string(kIdentifier);
}

std::filesystem::path user_runtime_folder() {
  const char* v = std::getenv("XDG_RUNTIME_DIR");
  if (v != nullptr && v[0] == '/') return v;
  return std::filesystem::temp_directory_path();
}

}  // namespace cvl
