#pragma once
// The application configuration: identity, the configured windows, the pages' security policy,
// the permission sets of each kind of window and the opener's scopes. Fixed when the program is
// built (config/app.json is embedded) and read once at start-up.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "core/shell_api.hpp"

namespace cvl::shell {

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct WindowConfig {
  WindowDef def;
  int min_width = 0;
  int min_height = 0;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool drag_drop = true;
};

// "main" and "countdown" match exactly; a pattern ending in "*" matches every label that begins
// with what comes before it ("overlay-*" matches "overlay-0" and "overlay-12", not "overlay").
bool window_pattern_matches(std::string_view pattern, std::string_view label);

class Permissions {
 public:
  void grant(std::string pattern, std::vector<std::string> operations);
  // Whether a window with this label may call the operation.
  bool allowed(std::string_view label, std::string_view operation) const;
  std::size_t operation_count() const;
  std::size_t entry_count() const;

 private:
  struct Grant {
    std::string pattern;
    std::set<std::string, std::less<>> operations;
  };
  std::vector<Grant> grants_;
};

// Glob patterns where "*" matches any run of characters.
struct Scope {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
  bool permits(std::string_view value) const;
};
bool glob_matches(std::string_view pattern, std::string_view value);

struct AppConfig {
  Identity identity;
  std::string scheme;  // "app"
  std::string origin;  // "app://localhost"
  std::vector<WindowConfig> windows;
  std::string csp;      // serialised policy sent with every page
  std::string dev_csp;  // the development server's variant (not used by the shipped program)
  Permissions permissions;
  Scope open_url;
  Scope open_path;
  std::string dev_url;
  std::string frontend_dist;
};

// Serialises a directive map: "name sources; name sources".
std::string serialize_csp(const Json& directives);

Result<AppConfig> parse_app_config(std::string_view json_text);

// The embedded configuration, parsed at the first call (start-up makes that call on its
// configuration thread); a broken embedded configuration is a build fault and ends the process.
const AppConfig& app_config();

}  // namespace cvl::shell
