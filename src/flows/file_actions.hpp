#pragma once
// The file work of the flow actions, after the path rule.
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace cvl::flows {

// Replaces the file with the UTF-8 text (atomically; missing folders are created).
Status save_text(const std::string& path, std::string_view content);
// Replaces the file with the PNG bytes of a PNG data URL.
Status save_flow_image(const std::string& path, std::string_view data_url);
// Appends the content, preceded by the separator ("\n" when absent) only when the file already
// has content. Separator and content go out in one write under an exclusive lock of the file,
// so neither a failure nor a concurrent append leaves a separator without its content.
Status append_text(const std::string& path, std::string_view content,
                   const std::optional<std::string>& separator);

}  // namespace cvl::flows
