#pragma once
// Atomic replacement of the installed executable: the new program is written to a temporary
// file beside it, flushed, given the old file's permissions, checked by the caller, and only
// then renamed over the old one. Until that rename the old program stays whole; after it the
// new one is there whole. What cannot be written (a read-only install) is an error, and the
// temporary file never stays behind.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "core/result.hpp"

namespace cvl::autoupdate {

// check_written runs on the written temporary file before the rename; its error stops the
// install.
Status replace_executable(std::span<const std::uint8_t> bytes, const std::filesystem::path& target,
                          const std::function<Status(const std::filesystem::path&)>& check_written);

}  // namespace cvl::autoupdate
