#pragma once
// The system's file dialogs for the pages: "dialog.open" (files or a folder, filters, a start
// folder, one or several) and "dialog.save" (a proposed name and filters). The answer is the
// chosen path (an array when several may be chosen), or null when the user cancels.
#include <memory>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "shell/facility.hpp"

namespace cvl::filedialog {

struct Filter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; "*" for any
};

struct Request {
  bool save = false;
  bool directory = false;
  bool multiple = false;
  std::string title;
  std::string default_path;  // a folder to start in, or (save) a proposed file path or name
  std::vector<Filter> filters;
};

// Reads the page's arguments; wrong kinds are refused with a clear text.
Result<Request> parse_request(bool save, const Json& args);

// The GLob pattern for one extension, matching either letter case ("png" -> "*.[pP][nN][gG]").
std::string case_insensitive_glob(const std::string& extension);

std::shared_ptr<shell::Facility> make_file_dialog_facility();

}  // namespace cvl::filedialog
