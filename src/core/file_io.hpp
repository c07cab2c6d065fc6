#pragma once
// The small file-descriptor chores every module needs, written once.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "core/result.hpp"

namespace cvl {

// Writes every byte, repeating after interruptions and short writes. Sockets are written without
// raising SIGPIPE (a peer that went away is an error like any other). A write that accepts no
// bytes fails with "failed to write whole buffer"; other failures carry the OS error text.
Status write_all(int fd, std::span<const std::uint8_t> bytes);
Status write_all(int fd, std::string_view bytes);

// Makes renames and creations inside the folder durable (an empty path is the current folder).
// Failures only weaken durability, so they are ignored.
void sync_folder(const std::filesystem::path& folder);

}  // namespace cvl
