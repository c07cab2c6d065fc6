#pragma once
// Where Tesseract's language data live and which languages the engines load.
#include <filesystem>
#include <optional>
#include <string>

namespace cvl::native_ocr {

struct EngineConfig {
  std::string datapath;   // folder holding <lang>.traineddata
  std::string languages;  // "eng+spa", the user's language first
  bool operator==(const EngineConfig&) const = default;
};

// TESSDATA_PREFIX when set and not empty, else the system's data folder.
std::filesystem::path tessdata_folder();

// The configuration the engines use now, or nullopt when no language data are installed.
// Only looks at files.
std::optional<EngineConfig> find_engine_config();

}  // namespace cvl::native_ocr
