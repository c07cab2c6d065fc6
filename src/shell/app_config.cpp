/*
 * Parses the embedded JSON into one AppConfig and answers access questions from it. Required
 * members are read with at(), which throws when they are missing, and optional ones with value()
 * and a default; parse_app_config turns what is thrown into an error result. Permissions maps
 * window labels to operations, while Scope filters values by glob, and both refuse whatever no
 * entry covers. app_config() holds the single parsed copy for the life of the process.
 */
#include "shell/app_config.hpp"

#include <mutex>

#include "core/diag.hpp"

namespace cvl::shell {

extern const std::string_view kAppConfigText;

bool window_pattern_matches(std::string_view pattern, std::string_view label) {
  if (!pattern.empty() && pattern.back() == '*') {
    auto prefix = pattern.substr(0, pattern.size() - 1);
    // The label must be longer than the prefix: "overlay-*" does not match "overlay-" itself, and
    // a lone "*" matches every label but the empty one.
    return label.size() > prefix.size() && label.substr(0, prefix.size()) == prefix;
  }
  return pattern == label;
}

// Patterns are compared here as text, so granting the same pattern twice merges the sets, while
// overlapping ones such as "overlay-*" and "overlay-0" stay separate entries.
void Permissions::grant(std::string pattern, std::vector<std::string> operations) {
  for (auto& g : grants_) {
    if (g.pattern == pattern) {
      g.operations.insert(operations.begin(), operations.end());
      return;
    }
  }
  Grant g{std::move(pattern), {}};
  g.operations.insert(operations.begin(), operations.end());
  grants_.push_back(std::move(g));
}

// A window's rights are the union of the grants whose pattern matches its label, so the order of
// grants doesn't matter and one entry can't take away what another gives.
bool Permissions::allowed(std::string_view label, std::string_view operation) const {
  for (const auto& g : grants_) {
    if (window_pattern_matches(g.pattern, label) && g.operations.contains(operation)) return true;
  }
  return false;
}

// Counts distinct names, where entry_count adds up the sets: grants of {a, b} and {b, c} give 3
// here and 4 there.
std::size_t Permissions::operation_count() const {
  std::set<std::string, std::less<>> all;
  for (const auto& g : grants_) all.insert(g.operations.begin(), g.operations.end());
  return all.size();
}

std::size_t Permissions::entry_count() const {
  std::size_t n = 0;
  for (const auto& g : grants_) n += g.operations.size();
  return n;
}

bool glob_matches(std::string_view p, std::string_view v) {
  // Iterative wildcard match with backtracking to the last "*".
  std::size_t pi = 0, vi = 0, star = std::string_view::npos, mark = 0;
  while (vi < v.size()) {
    // The star is tested before the literal, so "*" in a pattern is a wildcard even where the
    // value also has a "*".
    if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = vi;
    } else if (pi < p.size() && p[pi] == v[vi]) {
      ++pi;
      ++vi;
    } else if (star != std::string_view::npos) {
      // Lets the last star swallow one more character and retries. With "a*bc" on "abbc", the star
      // first takes nothing, "b" matches, "c" fails against the second "b"; the star then takes
      // the first "b" and the rest matches.
      pi = star + 1;
      vi = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

// Deny patterns are tried first and win over any allow pattern; an empty allow list permits
// nothing.
bool Scope::permits(std::string_view value) const {
  for (const auto& d : deny) {
    if (glob_matches(d, value)) return false;
  }
  for (const auto& a : allow) {
    if (glob_matches(a, value)) return true;
  }
  return false;
}

std::string serialize_csp(const Json& directives) {
  std::string out;
  for (auto it = directives.begin(); it != directives.end(); ++it) {
    if (!out.empty()) out += "; ";
    // A directive whose value is not a string throws here, which parse_app_config reports as an
    // invalid configuration.
    out += it.key() + " " + it.value().get<std::string>();
  }
  return out;
}

namespace {

// Anything but an object gives an empty scope, which permits nothing.
Scope read_scope(const Json& j) {
  Scope s;
  if (!j.is_object()) return s;
  s.allow = j.value("allow", std::vector<std::string>{});
  s.deny = j.value("deny", std::vector<std::string>{});
  return s;
}

WindowConfig read_window(const Json& w) {
  WindowConfig c;
  c.def.label = w.at("label").get<std::string>();
  c.def.page = w.value("page", std::string("index.html"));
  c.def.title = w.value("title", std::string());
  c.def.width = w.value("width", 800);
  c.def.height = w.value("height", 600);
  // A position counts only as a pair: with just one of x and y present, neither is read.
  if (w.contains("x") && w.contains("y")) {
    c.def.x = w.at("x").get<int>();
    c.def.y = w.at("y").get<int>();
  }
  c.def.decorations = w.value("decorations", true);
  c.def.resizable = w.value("resizable", true);
  c.def.always_on_top = w.value("alwaysOnTop", false);
  c.def.skip_taskbar = w.value("skipTaskbar", false);
  c.def.shadow = w.value("shadow", true);
  c.def.focused = w.value("focus", true);
  c.def.focusable = w.value("focusable", true);
  c.def.visible = w.value("visible", true);
  c.def.transparent = w.value("transparent", false);
  c.min_width = w.value("minWidth", 0);
  c.min_height = w.value("minHeight", 0);
  c.maximizable = w.value("maximizable", true);
  c.minimizable = w.value("minimizable", true);
  c.closable = w.value("closable", true);
  c.drag_drop = w.value("dragDropEnabled", true);
  return c;
}

}  // namespace

Result<AppConfig> parse_app_config(std::string_view text) {
  try {
    Json j = Json::parse(text);
    AppConfig c;
    const Json& id = j.at("identity");
    c.identity = {id.at("productName").get<std::string>(), id.at("version").get<std::string>(),
                  id.at("identifier").get<std::string>(), id.value("authors", std::string()),
                  id.value("description", std::string()), id.value("packageName", std::string())};
    c.scheme = j.at("scheme").get<std::string>();
    c.origin = j.at("origin").get<std::string>();
    for (const auto& w : j.at("windows")) c.windows.push_back(read_window(w));
    c.csp = serialize_csp(j.at("security").at("csp"));
    c.dev_csp = serialize_csp(j.at("security").at("devCsp"));
    for (const auto& p : j.at("permissions")) {
      auto ops = p.at("operations").get<std::vector<std::string>>();
      for (const auto& w : p.at("windows")) c.permissions.grant(w.get<std::string>(), ops);
    }
    // Binding to a const reference keeps the temporary alive for the lines below. The contains
    // checks are needed because operator[] on a const object requires the key to exist.
    const Json& scopes = j.value("scopes", Json::object());
    if (scopes.contains("opener.openUrl")) c.open_url = read_scope(scopes["opener.openUrl"]);
    if (scopes.contains("opener.openPath")) c.open_path = read_scope(scopes["opener.openPath"]);
    if (j.contains("build")) {
      c.dev_url = j["build"].value("devUrl", std::string());
      c.frontend_dist = j["build"].value("frontendDist", std::string());
    }
    return c;
  } catch (const std::exception& e) {
    return fail(std::string("configuración inválida: ") + e.what());
  }
}

const AppConfig& app_config() {
  // A local static is initialised once even when several threads make the first call; the others
  // wait for it to finish.
  static const AppConfig config = [] {
    auto c = parse_app_config(kAppConfigText);
    if (!c) fatal("[config] " + c.error());
    return std::move(*c);
  }();
  return config;
}

}  // namespace cvl::shell
