#pragma once
// The application's identity: fixed when the program is built.
#include <string_view>

namespace cvl {
inline constexpr std::string_view kProductName = "Corvalinth Screen Capture";
inline constexpr std::string_view kVersion = "1.7.0";
inline constexpr std::string_view kIdentifier = "com.corvalinth.screencapture";
}  // namespace cvl
