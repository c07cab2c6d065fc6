#pragma once
// The path facility of the shell: the user's well-known folders, resolved the XDG way
// (user-dirs.dirs through GLib, else the usual folder under $HOME), and path text operations.
//
// Operations and arguments:
//   path.tempDir {}                    the temporary folder ($TMPDIR when absolute, else /tmp)
//   path.resolveDirectory {directory}  "home", "picture", "document", "download", "desktop",
//                                      "video", "audio", "config", "data", "cache", "appConfig",
//                                      "appData", "appCache" → the folder (not created)
//   path.join {paths}, path.resolve {paths}, path.normalize {path}, path.basename {path, ext?},
//   path.dirname {path}, path.extname {path}, path.isAbsolute {path}
#include <filesystem>
#include <memory>
#include <string>

#include "core/json.hpp"
#include "core/result.hpp"
#include "shell/facility.hpp"

namespace cvl::userpaths {

Result<std::filesystem::path> resolve_directory(const std::string& name);

// The temporary folder: $TMPDIR when it is an absolute path, else /tmp; lexically normal,
// without a trailing "/". Not created.
std::filesystem::path temp_folder();

// Runs one operation at once; the facility wraps it.
Result<Json> run(const std::string& op, const Json& args);

std::shared_ptr<shell::Facility> make_path_facility();

}  // namespace cvl::userpaths
