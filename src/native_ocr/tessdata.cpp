#include "native_ocr/tessdata.hpp"

#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <string_view>

namespace cvl::native_ocr {
namespace {

constexpr std::string_view kSystemTessdata = "/usr/share/tesseract-ocr/5/tessdata";

bool has_data(const std::filesystem::path& folder, std::string_view lang) {
  std::string file = (folder / (std::string(lang) + ".traineddata")).string();
  struct stat st{};
  return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// The user's language from the usual locale variables, as its two-letter code.
std::string_view user_language() {
  for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v != nullptr && *v != '\0') return std::string_view(v).substr(0, 2);
  }
  return {};
}

}  // namespace

std::filesystem::path tessdata_folder() {
  const char* prefix = std::getenv("TESSDATA_PREFIX");
  if (prefix != nullptr && *prefix != '\0') return prefix;
  return std::filesystem::path(kSystemTessdata);
}

std::optional<EngineConfig> find_engine_config() {
  // The languages this program ships with; the user's own comes first, as it is the main
  // language of the recogniser.
  std::array<std::string_view, 2> order{"eng", "spa"};
  if (user_language() == "es") order = {"spa", "eng"};
  auto folder = tessdata_folder();
  EngineConfig cfg;
  cfg.datapath = folder.string();
  for (auto lang : order) {
    if (!has_data(folder, lang)) continue;
    if (!cfg.languages.empty()) cfg.languages += '+';
    cfg.languages += lang;
  }
  if (cfg.languages.empty()) return std::nullopt;
  return cfg;
}

}  // namespace cvl::native_ocr

#include "native_ocr/ocr.hpp"

namespace cvl::native_ocr {

const std::string_view kNotAvailableText =
    "Tesseract no disponible: no hay datos de idioma para OCR instalados (instale los paquetes "
    "tesseract-ocr-eng y tesseract-ocr-spa)";

bool engine_available() { return find_engine_config().has_value(); }

}  // namespace cvl::native_ocr
