// The desktop's screenshot portal (org.freedesktop.portal.Screenshot, interactive) over the
// session bus with GIO's D-Bus client.
#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "platform/screenshot_portal.hpp"
#include "shell/gobj.hpp"

namespace cvl::platform {
namespace fs = std::filesystem;

namespace {

using shell::GCharPtr;
using shell::GObjectUnref;
using shell::GVariantPtr;

constexpr const char* kPortalBusName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalObjectPath = "/org/freedesktop/portal/desktop";
constexpr const char* kScreenshotInterface = "org.freedesktop.portal.Screenshot";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
// A request without an answer for this long is dropped as cancelled.
constexpr std::chrono::minutes kPortalAnswerLimit{5};
// The Screenshot call itself answers at once with a request handle; the user's work comes later,
// in the request's Response. A portal that does not even hand out the handle in this time is
// treated as missing.
constexpr int kCallTimeoutMs = 10'000;
constexpr int kQuickCallTimeoutMs = 2'000;
constexpr guint kTickMs = 250;

struct ContextUnref {
  void operator()(GMainContext* c) const {
    if (c) g_main_context_unref(c);
  }
};
using ConnPtr = std::unique_ptr<GDBusConnection, GObjectUnref>;
using VariantPtr = GVariantPtr;
using ContextPtr = std::unique_ptr<GMainContext, ContextUnref>;

ConnPtr ref_conn(GDBusConnection* c) { return ConnPtr(static_cast<GDBusConnection*>(g_object_ref(c))); }
ContextPtr ref_context(GMainContext* c) { return ContextPtr(g_main_context_ref(c)); }

// The session bus's address from the environment, or the per-user bus socket. Never starts a
// bus of its own (GLib's lookup would try to autolaunch one).
std::optional<std::string> session_bus_address() {
  if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return std::string(a);
  if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r) {
    const fs::path socket = fs::path(r) / "bus";
    std::error_code ec;
    if (fs::is_socket(socket, ec)) {
      GCharPtr escaped(g_dbus_address_escape_value(socket.c_str()));
      return "unix:path=" + std::string(escaped.get());
    }
  }
  return std::nullopt;
}

VariantPtr call_sync(GDBusConnection* conn, const char* dest, const char* path, const char* iface,
                     const char* method, GVariant* params, const GVariantType* reply_type, int timeout_ms) {
  GError* e = nullptr;
  VariantPtr reply(g_dbus_connection_call_sync(conn, dest, path, iface, method, params, reply_type,
                                               G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, &e));
  if (e) g_error_free(e);
  return reply;
}

bool portal_offered(GDBusConnection* conn) {
  auto owned = call_sync(conn, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "NameHasOwner", g_variant_new("(s)", kPortalBusName), G_VARIANT_TYPE("(b)"),
                         kQuickCallTimeoutMs);
  if (!owned) return false;
  gboolean has = FALSE;
  g_variant_get(owned.get(), "(b)", &has);
  if (has) return true;
  // Not running yet: the bus may start it on the first call.
  auto names = call_sync(conn, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"), kQuickCallTimeoutMs);
  if (!names) return false;
  GVariantIter* it = nullptr;
  g_variant_get(names.get(), "(as)", &it);
  const char* name = nullptr;
  bool found = false;
  while (g_variant_iter_next(it, "&s", &name)) {
    if (std::string_view(name) == kPortalBusName) found = true;
  }
  g_variant_iter_free(it);
  return found;
}

// The object path the portal gives the request: its sender's unique name without the colon and
// with dots as underscores, then the token we chose.
std::string request_path(std::string_view unique_name, std::string_view token) {
  std::string sender(unique_name.starts_with(':') ? unique_name.substr(1) : unique_name);
  std::replace(sender.begin(), sender.end(), '.', '_');
  return std::string(kPortalObjectPath) + "/request/" + sender + "/" + std::string(token);
}

std::string request_token(std::uint64_t session) {
  std::random_device rd;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%08x%08x", rd(), rd());
  return "corvalinth_" + std::to_string(session) + "_" + hex;
}

// Closes one request on the connection that made it (the portal accepts Close only from the
// request's owner) and wakes the thread that waits on it.
class RequestCloser final : public ScreenshotRequest {
 public:
  RequestCloser(GDBusConnection* conn, std::string path, GMainContext* waiter)
      : conn_(ref_conn(conn)), path_(std::move(path)), waiter_(ref_context(waiter)) {}
  void close() override {
    // Held through the call: a second caller returns only once the Close has gone through, so
    // the request's own thread cannot drop the connection under a Close sent by a newer request.
    std::lock_guard lock(mu_);
    if (closed_) return;
    closed_ = true;
    // Its failure (the request already answered, the portal gone) changes nothing.
    call_sync(conn_.get(), kPortalBusName, path_.c_str(), kRequestInterface, "Close", nullptr, nullptr,
              kQuickCallTimeoutMs);
    g_main_context_wakeup(waiter_.get());
  }

 private:
  ConnPtr conn_;
  std::string path_;
  ContextPtr waiter_;
  std::mutex mu_;
  bool closed_ = false;
};

// What the request's thread collects from its main context.
struct Waiting {
  // The portal's unique name: a Response from any other peer on the bus is not the portal's.
  std::string portal_owner;
  bool answered = false;
  guint32 response = 2;
  VariantPtr results;
  bool portal_gone = false;
};

void on_response(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*, GVariant* params,
                 gpointer data) {
  auto* w = static_cast<Waiting*>(data);
  if (w->answered || !sender || w->portal_owner != sender) return;
  if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(ua{sv})"))) return;
  GVariant* results = nullptr;
  g_variant_get(params, "(u@a{sv})", &w->response, &results);
  w->results.reset(results);
  w->answered = true;
}

void on_portal_vanished(GDBusConnection*, const gchar*, gpointer data) {
  static_cast<Waiting*>(data)->portal_gone = true;
}

// Pushes a context as its thread's default for the life of the object, so that the request's
// signals are delivered on this thread only.
class ThreadDefault {
 public:
  explicit ThreadDefault(GMainContext* c) : c_(c) { g_main_context_push_thread_default(c_); }
  ~ThreadDefault() { g_main_context_pop_thread_default(c_); }

 private:
  GMainContext* c_;
};

class SignalSubscription {
 public:
  SignalSubscription(GDBusConnection* conn, const std::string& path, Waiting* w)
      : conn_(conn),
        id_(g_dbus_connection_signal_subscribe(conn, kPortalBusName, kRequestInterface, "Response",
                                               path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_response, w,
                                               nullptr)) {}
  ~SignalSubscription() { g_dbus_connection_signal_unsubscribe(conn_, id_); }

 private:
  GDBusConnection* conn_;
  guint id_;
};

class NameWatch {
 public:
  NameWatch(GDBusConnection* conn, Waiting* w)
      : id_(g_bus_watch_name_on_connection(conn, kPortalBusName, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                                           on_portal_vanished, w, nullptr)) {}
  ~NameWatch() { g_bus_unwatch_name(id_); }

 private:
  guint id_;
};

// Wakes the waiting loop regularly, so that the session counter and the time limit are looked at
// even when nothing arrives.
class Tick {
 public:
  explicit Tick(GMainContext* c) : source_(g_timeout_source_new(kTickMs)) {
    g_source_set_callback(source_, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
    g_source_attach(source_, c);
  }
  ~Tick() {
    g_source_destroy(source_);
    g_source_unref(source_);
  }

 private:
  GSource* source_;
};

ScreenshotAnswer of_kind(ScreenshotAnswer::Kind k) {
  ScreenshotAnswer a;
  a.kind = k;
  return a;
}

// Whether a file the portal handed back is a temporary one made for this request: a regular
// file (not a link) of ours, inside the temporary folder, written no earlier than the request.
bool portal_file_is_ours(const fs::path& file, fs::file_time_type requested_at) {
  struct stat st{};
  if (::lstat(file.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) return false;
  std::error_code ec;
  const fs::path tmp = fs::canonical(fs::temp_directory_path(ec), ec);
  if (ec || tmp.empty()) return false;
  // A temporary folder that is the home folder or holds it would make any new file there "ours".
  if (const char* home = std::getenv("HOME"); home && *home) {
    const fs::path h = fs::weakly_canonical(home, ec);
    if (!ec) {
      const auto rel = h.lexically_relative(tmp);
      if (!rel.empty() && *rel.begin() != "..") return false;
    }
  }
  const fs::path dir = fs::canonical(file.parent_path(), ec);
  if (ec) return false;
  const auto rel = dir.lexically_relative(tmp);
  if (rel.empty() || *rel.begin() == "..") return false;
  const auto written = fs::last_write_time(file, ec);
  if (ec) return false;
  // File systems with coarse time stamps round down; a second of slack covers them.
  return written + std::chrono::seconds(1) >= requested_at;
}

// The answered region: the file the portal names (none when the answer names no local file),
// and whether it is a temporary file made for this request.
ScreenshotAnswer answered(GVariant* results, fs::file_time_type requested_at) {
  ScreenshotAnswer a = of_kind(ScreenshotAnswer::Kind::Image);
  const char* uri = nullptr;
  if (!results || !g_variant_lookup(results, "uri", "&s", &uri) || !uri) return a;
  GCharPtr name(g_filename_from_uri(uri, nullptr, nullptr));
  if (!name) return a;
  a.file = name.get();
  a.temporary = portal_file_is_ours(a.file, requested_at);
  return a;
}

class DbusScreenshotPortal final : public ScreenshotPortal {
 public:
  explicit DbusScreenshotPortal(ConnPtr conn) : conn_(std::move(conn)) {}
  ~DbusScreenshotPortal() override {
    if (conn_) g_dbus_connection_close_sync(conn_.get(), nullptr, nullptr);
  }
  ScreenshotAnswer take(std::uint64_t session, const ScreenshotWatch& watch) override;

 private:
  ConnPtr conn_;
};

}  // namespace

std::unique_ptr<ScreenshotPortal> find_screenshot_portal() {
  auto address = session_bus_address();
  if (!address) return nullptr;
  GError* e = nullptr;
  // A connection of our own: the request's signals go to the thread that waits for them, and
  // nothing depends on the process-wide bus connection.
  ConnPtr conn(g_dbus_connection_new_for_address_sync(
      address->c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &e));
  if (e) g_error_free(e);
  if (!conn) return nullptr;
  g_dbus_connection_set_exit_on_close(conn.get(), FALSE);
  if (!portal_offered(conn.get())) {
    g_dbus_connection_close_sync(conn.get(), nullptr, nullptr);
    return nullptr;
  }
  return std::make_unique<DbusScreenshotPortal>(std::move(conn));
}

ScreenshotAnswer DbusScreenshotPortal::take(std::uint64_t session, const ScreenshotWatch& watch) {
  using Kind = ScreenshotAnswer::Kind;
  GDBusConnection* conn = conn_.get();
  auto superseded = [&] { return watch.superseded && watch.superseded(); };
  auto keep = [&](std::shared_ptr<ScreenshotRequest> r) { return !watch.keep || watch.keep(std::move(r)); };

  ContextPtr context(g_main_context_new());
  ThreadDefault as_default(context.get());
  Waiting waiting;

  const char* unique = g_dbus_connection_get_unique_name(conn);
  const std::string token = request_token(session);
  std::string path = request_path(unique ? unique : "", token);
  // Subscribed before the call, so an answer that comes at once is not missed.
  auto subscription = std::make_unique<SignalSubscription>(conn, path, &waiting);

  // Kept before the call: a newer request may close this one while the call is still on its way
  // (the Close goes out on this connection, so the portal sees it after the call).
  auto closer = std::make_shared<RequestCloser>(conn, path, context.get());
  if (!keep(closer) || superseded()) return of_kind(Kind::Superseded);

  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(TRUE));
  const auto requested_at = fs::file_time_type::clock::now();
  auto reply = call_sync(conn, kPortalBusName, kPortalObjectPath, kScreenshotInterface, "Screenshot",
                         g_variant_new("(sa{sv})", "", &options), G_VARIANT_TYPE("(o)"), kCallTimeoutMs);
  if (!reply) return of_kind(superseded() ? Kind::Superseded : Kind::Refused);

  const char* handle = nullptr;
  g_variant_get(reply.get(), "(&o)", &handle);
  if (path != handle) {
    // An older portal that names its requests itself.
    path = handle;
    subscription.reset();
    subscription = std::make_unique<SignalSubscription>(conn, path, &waiting);
    closer = std::make_shared<RequestCloser>(conn, path, context.get());
    if (!keep(closer)) {
      closer->close();
      return of_kind(Kind::Superseded);
    }
  }
  if (superseded()) {
    closer->close();
    return of_kind(Kind::Superseded);
  }

  auto owner = call_sync(conn, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetNameOwner", g_variant_new("(s)", kPortalBusName), G_VARIANT_TYPE("(s)"),
                         kQuickCallTimeoutMs);
  if (!owner) {
    closer->close();
    return of_kind(Kind::Refused);
  }
  const char* owner_name = nullptr;
  g_variant_get(owner.get(), "(&s)", &owner_name);
  waiting.portal_owner = owner_name;

  NameWatch name_watch(conn, &waiting);
  Tick tick(context.get());
  const auto deadline = std::chrono::steady_clock::now() + kPortalAnswerLimit;
  for (;;) {
    if (superseded()) {
      closer->close();
      return of_kind(Kind::Superseded);
    }
    if (waiting.answered) break;
    if (waiting.portal_gone || g_dbus_connection_is_closed(conn)) return of_kind(Kind::Refused);
    if (std::chrono::steady_clock::now() >= deadline) {
      closer->close();
      return of_kind(Kind::Cancelled);
    }
    g_main_context_iteration(context.get(), TRUE);
  }
  switch (waiting.response) {
    case 0:
      return answered(waiting.results.get(), requested_at);
    case 1:
      return of_kind(Kind::Cancelled);
    default:
      // The portal could not or would not do it: the caller's own tool serves the request.
      return of_kind(Kind::Refused);
  }
}

}  // namespace cvl::platform
