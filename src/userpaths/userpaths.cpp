/*
 * Finds the user's folders from the environment and GLib, and works on paths as text.
 * make_path_facility hands out a stateless PathFacility, which forwards each call to run; run
 * matches the operation name and has its answer ready when it returns. The argument helpers report
 * bad input by throwing std::invalid_argument, which run turns into a failure naming the
 * operation, while folder lookups pass their errors on as a Result.
 */
#include "userpaths/userpaths.hpp"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>

#include "core/identity.hpp"
#include "core/paths.hpp"

namespace cvl::userpaths {
namespace {

namespace fs = std::filesystem;

Result<fs::path> home() {
  // An empty or relative HOME is refused, since folders built on it would depend on the current
  // directory.
  if (const char* h = std::getenv("HOME"); h && *h == '/') return fs::path(h);
  return fail("no se encontró la carpeta personal del usuario");
}

Result<fs::path> xdg(const char* var, const char* fallback) {
  // A relative value is ignored, as if the variable were unset. With HOME=/home/u and no
  // XDG_CACHE_HOME, the cache folder is /home/u/.cache.
  if (const char* v = std::getenv(var); v && *v == '/') return fs::path(v);
  return CVL_TRY(home()) / fallback;
}

Result<fs::path> special(GUserDirectory which, const char* fallback) {
  // GLib owns the returned string, so it is copied into the path and not freed. Null means that no
  // such folder is configured.
  if (const gchar* d = g_get_user_special_dir(which); d && *d) return fs::path(d);
  return CVL_TRY(home()) / fallback;
}

std::string text_arg(const Json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) throw std::invalid_argument(std::string("falta el texto ") + key);
  return it->get<std::string>();
}

std::vector<std::string> paths_arg(const Json& args) {
  auto it = args.find("paths");
  if (it == args.end() || !it->is_array()) throw std::invalid_argument("falta la lista paths");
  std::vector<std::string> out;
  for (const auto& p : *it) {
    if (!p.is_string()) throw std::invalid_argument("paths lleva solo textos");
    out.push_back(p.get<std::string>());
  }
  return out;
}

std::string normalized(const fs::path& p) {
  if (p.empty()) return ".";
  // Works on the text alone, so ".." removes the part before it even where that is a symbolic
  // link: "a/b/.." becomes "a/", then "a". The size check keeps the root "/" whole.
  std::string s = p.lexically_normal().string();
  if (s.size() > 1 && s.back() == '/') s.pop_back();
  return s.empty() ? "." : s;
}

}  // namespace

fs::path temp_folder() {
  if (const char* t = std::getenv("TMPDIR"); t && *t == '/') return fs::path(normalized(t));
  return fs::path("/tmp");
}

Result<fs::path> resolve_directory(const std::string& name) {
  if (name == "home") return home();
  if (name == "picture") return special(G_USER_DIRECTORY_PICTURES, "Pictures");
  if (name == "document") return special(G_USER_DIRECTORY_DOCUMENTS, "Documents");
  if (name == "download") return special(G_USER_DIRECTORY_DOWNLOAD, "Downloads");
  if (name == "desktop") return special(G_USER_DIRECTORY_DESKTOP, "Desktop");
  if (name == "video") return special(G_USER_DIRECTORY_VIDEOS, "Videos");
  if (name == "audio") return special(G_USER_DIRECTORY_MUSIC, "Music");
  if (name == "config") return xdg("XDG_CONFIG_HOME", ".config");
  if (name == "data") return xdg("XDG_DATA_HOME", ".local/share");
  if (name == "cache") return xdg("XDG_CACHE_HOME", ".cache");
  if (name == "appConfig") return user_config_folder();
  if (name == "appData") return user_data_folder();
  if (name == "appCache") return CVL_TRY(xdg("XDG_CACHE_HOME", ".cache")) / std::string(kIdentifier);
  return fail("carpeta desconocida: " + name);
}

Result<Json> run(const std::string& op, const Json& args) {
  try {
    if (op == "path.tempDir") return Json(temp_folder().string());
    if (op == "path.resolveDirectory") return Json(CVL_TRY(resolve_directory(text_arg(args, "directory"))).string());
    if (op == "path.join") {
      fs::path out;
      for (const auto& p : paths_arg(args)) out /= p;
      return Json(normalized(out));
    }
    if (op == "path.resolve") {
      // The error_code form does not throw when the current folder cannot be read; the catch below
      // would not take a filesystem_error.
      std::error_code ec;
      fs::path out = fs::current_path(ec);
      for (const auto& p : paths_arg(args)) out /= p;  // an absolute part starts again
      return Json(normalized(out));
    }
    if (op == "path.normalize") return Json(normalized(text_arg(args, "path")));
    if (op == "path.basename") {
      // Normalizing first drops a trailing slash, so "/a/b/" gives "b" and not an empty name.
      std::string base = fs::path(normalized(text_arg(args, "path"))).filename().string();
      if (auto ext = args.find("ext"); ext != args.end() && ext->is_string()) {
        const auto& e = ext->get_ref<const std::string&>();
        // The name must be longer than the ending: "shot.png" without ".png" is "shot", but a file
        // called ".png" keeps its name.
        if (!e.empty() && base.size() > e.size() && base.ends_with(e)) base.resize(base.size() - e.size());
      }
      return Json(base);
    }
    if (op == "path.dirname") {
      auto parent = fs::path(normalized(text_arg(args, "path"))).parent_path();
      // A bare name such as "b" has no parent part and answers "."; "/" stays "/".
      return Json(parent.empty() ? std::string(".") : parent.string());
    }
    if (op == "path.extname") {
      auto name = fs::path(normalized(text_arg(args, "path"))).filename();
      // Only the last ending counts: "a.tar.gz" gives ".gz", and ".bashrc" gives an empty text.
      return Json(name.string().starts_with(".") && name.extension() == name ? std::string() : name.extension().string());
    }
    if (op == "path.isAbsolute") return Json(fs::path(text_arg(args, "path")).is_absolute());
  } catch (const std::invalid_argument& e) {
    return fail(std::string("argumentos inválidos para ") + op + ": " + e.what());
  }
  return fail("operación no disponible: " + op);
}

namespace {

class PathFacility final : public shell::Facility {
 public:
  bool handles(std::string_view op) const override {
    // Claims the whole prefix, so an unknown name such as "path.foo" is accepted here and gets its
    // failure from run.
    return op.starts_with("path.") && op != "path.";
  }
  void call(const std::string&, const std::string& op, const Json& args, shell::FacilityDone done) override {
    // The callback runs before call returns, on the caller's thread.
    done(run(op, args));
  }
};

}  // namespace

std::shared_ptr<shell::Facility> make_path_facility() { return std::make_shared<PathFacility>(); }

}  // namespace cvl::userpaths
