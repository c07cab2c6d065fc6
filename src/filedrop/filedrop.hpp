#pragma once
// Files dragged onto a window from another program. The web view would take such a drop as a
// page to open; here the drag is answered natively and the page hears events instead:
//   "shell:drag-enter" {paths: []}   the first movement of a file drag over the window
//   "shell:drag-over" {}            every further movement
//   "shell:drag-leave" {}           the drag left the window, or is about to be dropped
//   "shell:drag-drop" {paths, position}  the dropped files' local paths, in the drag's order, and
//                                   the drop point {x, y} in physical pixels of the page
// Drags that carry no file list (text, drags inside the page) keep the web view's handling. Files
// dragged out of the program's own windows cannot be dropped back onto them.
#include <memory>
#include <set>
#include <string>

#include "core/shell_api.hpp"
#include "shell/facility.hpp"

namespace cvl::filedrop {

inline constexpr std::string_view kDragEnter = "shell:drag-enter";
inline constexpr std::string_view kDragOver = "shell:drag-over";
inline constexpr std::string_view kDragLeave = "shell:drag-leave";
inline constexpr std::string_view kDragDrop = "shell:drag-drop";

// Takes over file drops in the windows with these labels (their configuration allows drops).
std::shared_ptr<shell::Facility> make_filedrop_facility(ShellApi& shell, std::set<std::string> labels);

}  // namespace cvl::filedrop
