/*
 * Opens URLs and paths with the desktop's default handlers and shows files in the file manager.
 * Opener checks the arguments and the configured scopes first, and only then launches. Opening
 * answers before call returns, whereas a reveal may go on afterwards as a Reveal object that
 * passes from one GLib callback to the next and frees itself at the end. The callbacks need a
 * running main loop, and each reveal ends in one call of done_.
 */
#include "opener/opener.hpp"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "shell/gobj.hpp"

namespace cvl::opener {
namespace {

namespace fs = std::filesystem;
using shell::GCharPtr;
using shell::GErrorOut;
using shell::GPtr;

// Serves as both the bus name and the interface name in the ShowItems call.
constexpr const char* kFileManager = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";

// Arguments that are no JSON object fail the same way as a missing key, since find then gives
// end().
Result<std::string> text_arg(const Json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return fail(std::string("falta el texto ") + key);
  return it->get<std::string>();
}

Status launch_default(const std::string& uri) {
  GErrorOut err;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, err.out())) return fail(err.message());
  return {};
}

std::string file_uri(const fs::path& path) {
  GPtr<GFile> file(g_file_new_for_path(path.c_str()));
  GCharPtr uri(g_file_get_uri(file.get()));
  return uri.get();
}

Status open_path(const fs::path& path) { return launch_default(file_uri(path)); }

// The session bus's address when there is a session bus. Without one none is started (GLib would
// otherwise try to launch a bus of its own on X11).
std::optional<std::string> session_bus_address() {
  if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return std::string(a);
  // Fallback to the usual socket in the runtime folder, taken only when the variable holds an
  // absolute path and the socket exists.
  if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r == '/') {
    fs::path socket = fs::path(r) / "bus";
    struct stat st {};
    if (::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
      // D-Bus addresses reserve characters such as "," and ";", so the path must be escaped before
      // it becomes a value.
      GCharPtr escaped(g_dbus_address_escape_value(socket.c_str()));
      return "unix:path=" + std::string(escaped.get());
    }
  }
  return std::nullopt;
}

// One reveal in flight: a connection of its own to the session bus (closed afterwards; it never
// ends the process as the shared one would when the bus goes away), the file manager's call, and
// one deadline for both. Whatever goes wrong, the file's folder is opened instead.
class Reveal {
 public:
  Reveal(fs::path path, std::chrono::milliseconds timeout, shell::FacilityDone done)
      : path_(std::move(path)), timeout_(timeout), done_(std::move(done)), cancel_(g_cancellable_new()) {}

  static void start(std::unique_ptr<Reveal> self) {
    auto address = session_bus_address();
    if (!address) {
      self->open_folder();
      return;
    }
    Reveal* r = self.release();  // owned by the callbacks until finished
    // Started before connecting, so the time spent on the connection counts against the same
    // deadline as the call.
    r->timer_ = g_timeout_add(static_cast<guint>(r->timeout_.count()), timed_out, r);
    g_dbus_connection_new_for_address(
        address->c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, r->cancel_.get(), connected, r);
  }

  ~Reveal() {
    // A timer left behind would fire with a pointer to the freed object.
    if (timer_) g_source_remove(timer_);
    if (bus_) g_dbus_connection_close(bus_.get(), nullptr, nullptr, nullptr);
  }

 private:
  static gboolean timed_out(gpointer data) {
    auto* r = static_cast<Reveal*>(data);
    // Returning G_SOURCE_REMOVE destroys the source, so the id is cleared to keep the destructor
    // from removing it a second time. The object is not freed here: the cancelled step's callback
    // still owns it.
    r->timer_ = 0;
    g_cancellable_cancel(r->cancel_.get());  // the pending step answers with an error
    return G_SOURCE_REMOVE;
  }

  static void connected(GObject*, GAsyncResult* result, gpointer data) {
    // Takes ownership back at once, so the early return frees the object; it is released again
    // just before the next asynchronous call.
    std::unique_ptr<Reveal> r(static_cast<Reveal*>(data));
    r->bus_.reset(g_dbus_connection_new_for_address_finish(result, nullptr));
    if (!r->bus_) {
      r->open_folder();
      return;
    }
    const std::string uri = file_uri(r->path_);
    // The "^as" format reads a null-terminated array and copies the strings, so the locals may go
    // out of scope while the call is pending.
    const gchar* uris[] = {uri.c_str(), nullptr};
    Reveal* raw = r.release();
    g_dbus_connection_call(raw->bus_.get(), kFileManager, kFileManagerPath, kFileManager, "ShowItems",
                           g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                           static_cast<gint>(raw->timeout_.count()), raw->cancel_.get(), answered, raw);
  }

  static void answered(GObject* bus, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Reveal> r(static_cast<Reveal*>(data));
    shell::GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr));
    // Covers an error from the file manager, no such service, and cancellation by the timer alike.
    if (!reply) {
      r->open_folder();
      return;
    }
    r->done_(Json(nullptr));
  }

  void open_folder() {
    // Relies on checked_path having dropped a trailing slash: the parent of "/a/b/" would be
    // "/a/b" itself, not "/a".
    auto opened = open_path(path_.parent_path());
    done_(opened ? Result<Json>(Json(nullptr)) : Result<Json>(fail(opened.error())));
  }

  fs::path path_;
  std::chrono::milliseconds timeout_;
  shell::FacilityDone done_;
  GPtr<GCancellable> cancel_;
  GPtr<GDBusConnection> bus_;
  // 0 while no timer is pending.
  guint timer_ = 0;
};

class Opener final : public shell::Facility {
 public:
  explicit Opener(Options options) : options_(std::move(options)) {}

  bool handles(std::string_view op) const override {
    return op == "opener.openUrl" || op == "opener.openPath" || op == "opener.revealItemInDir";
  }

  // Both path operations pass through checked_path first. done is moved into Reveal, so it must
  // not be used here after that.
  void call(const std::string&, const std::string& op, const Json& args, shell::FacilityDone done) override {
    if (op == "opener.openUrl") {
      done(open_url(args));
      return;
    }
    auto path = checked_path(args);
    if (!path) {
      done(fail(path.error()));
    } else if (op == "opener.openPath") {
      auto opened = open_path(*path);
      done(opened ? Result<Json>(Json(nullptr)) : Result<Json>(fail(opened.error())));
    } else {
      Reveal::start(std::make_unique<Reveal>(std::move(*path), options_.reveal_timeout, std::move(done)));
    }
  }

 private:
  Result<Json> open_url(const Json& args) const {
    auto url = CVL_TRY(text_arg(args, "url"));
    // Checked before the launch, because the system's handler for a scheme may be just about any
    // program.
    if (!options_.urls.permits(url)) return fail("URL no permitida: " + url);
    CVL_TRY_VOID(launch_default(url));
    return Json(nullptr);
  }

  Result<fs::path> checked_path(const Json& args) const {
    auto text = CVL_TRY(text_arg(args, "path"));
    fs::path path(text);
    // C functions stop at the first NUL, so with one inside, the path opened would differ from the
    // text the scope judged.
    if (!path.is_absolute() || text.find('\0') != std::string::npos) return fail("ruta no absoluta: " + text);
    // Resolves "." and ".." before the scope check, so that "/a/b/../c" is judged as "/a/c".
    path = path.lexically_normal();
    // "/a/b/" has an empty file name and becomes "/a/b"; the root stays as it is.
    if (path.filename().empty() && path.has_parent_path() && path != path.root_path()) path = path.parent_path();
    if (!options_.paths.permits(path.string())) return fail("ruta no permitida: " + text);
    return path;
  }

  Options options_;
};

}  // namespace

std::shared_ptr<shell::Facility> make_opener_facility(Options options) {
  return std::make_shared<Opener>(std::move(options));
}

}  // namespace cvl::opener
