/*
 * Plays a screenshot portal on a D-Bus bus from one worker thread, which owns the connection, the
 * GLib loop and the map of open requests. start() launches that thread and blocks on a promise
 * until the bus name is owned or the attempt failed. A Screenshot call takes the next queued
 * script, is recorded, gets a request object and is answered at once unless it is held. The test's
 * thread shares the scripts and records under a mutex, and reaches the open requests by having
 * answer_held() queue work on the loop. Destruction stops the loop and joins the thread before
 * freeing what it used.
 */
#include "fake_portal.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "support/temp_dir.hpp"

namespace cvl::test {
namespace {

constexpr const char* kName = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";

// The order of the interfaces matters: run() registers interfaces[0] as the portal object and
// on_screenshot() registers interfaces[1] for a request.
constexpr const char* kXml = R"(
<node>
  <interface name="org.freedesktop.portal.Screenshot">
    <method name="Screenshot">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.portal.Request">
    <method name="Close"/>
    <signal name="Response">
      <arg type="u" name="response"/>
      <arg type="a{sv}" name="results"/>
    </signal>
  </interface>
</node>)";

}  // namespace

struct FakePortal::Impl {
  std::string address;
  std::thread thread;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  // Set and cleared by run() on the portal's thread; callbacks and respond() use it there while
  // the loop runs.
  GDBusConnection* conn = nullptr;
  GDBusNodeInfo* info = nullptr;

  // Guards scripts, calls, closes and log, which both threads use. The open map is outside it, so
  // code that touches the map has to run on the portal's thread.
  std::mutex mu;
  std::condition_variable cv;
  std::deque<Script> scripts;
  std::vector<Call> calls;
  std::vector<Close> closes;
  std::vector<std::string> log;
  struct Open {
    std::string sender;
    guint registration = 0;
  };
  std::map<std::string, Open> open;  // by handle; touched on the portal's thread only

  static const GDBusInterfaceVTable screenshot_vtable;
  static const GDBusInterfaceVTable request_vtable;

  // Ends an open request: builds the Response, emits it and forgets the handle. A handle that was
  // already answered or closed is no longer in the map, so a second answer does nothing.
  void respond(const std::string& handle, const Script& s) {
    auto it = open.find(handle);
    if (it == open.end()) return;
    guint32 code = 2;
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    switch (s.answer) {
      case Answer::Image: {
        // With empty bytes nothing is written, which lets a script point at a file that already
        // exists or at one that is missing.
        if (!s.bytes.empty()) write_file(s.file, std::string(s.bytes.begin(), s.bytes.end()));
        // Needs an absolute path and percent-escapes it, so a space in the file name travels as
        // %20.
        char* uri = g_filename_to_uri(s.file.c_str(), nullptr, nullptr);
        g_variant_builder_add(&results, "{sv}", "uri", g_variant_new_string(uri));
        g_free(uri);
        code = 0;
        break;
      }
      case Answer::NoUri:
        code = 0;
        break;
      case Answer::Cancel:
        code = 1;
        break;
      default:
        code = 2;
        break;
    }
    // Addressed to the requester's unique bus name, not broadcast. g_variant_new consumes the
    // builder, so results needs no clearing afterwards.
    g_dbus_connection_emit_signal(conn, it->second.sender.c_str(), handle.c_str(), "org.freedesktop.portal.Request",
                                  "Response", g_variant_new("(ua{sv})", code, &results), nullptr);
    g_dbus_connection_unregister_object(conn, it->second.registration);
    open.erase(it);
  }

  static void on_screenshot(GDBusConnection* c, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                            GVariant* params, GDBusMethodInvocation* inv, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (std::string_view(method) != "Screenshot") {
      g_dbus_method_invocation_return_dbus_error(inv, "org.freedesktop.DBus.Error.UnknownMethod", "no");
      return;
    }
    const char* parent = nullptr;
    GVariant* options = nullptr;
    // parent is borrowed from params, while options is a new reference that has to be released.
    // The token read below points into options and is therefore copied before the unref.
    g_variant_get(params, "(&s@a{sv})", &parent, &options);
    Call call;
    call.sender = sender;
    call.parent_window = parent;
    gboolean interactive = FALSE;
    // A missing option, or one of another type, leaves the optional empty, so a test can tell "not
    // sent" from false.
    if (g_variant_lookup(options, "interactive", "b", &interactive)) call.interactive = interactive != FALSE;
    const char* token = nullptr;
    if (g_variant_lookup(options, "handle_token", "&s", &token)) call.token = token;
    // Builds the path a client can predict: sender ":1.42" with token "abc" gives
    // /org/freedesktop/portal/desktop/request/1_42/abc. This lets it subscribe to the Response
    // before it calls.
    std::string who = std::string(sender).substr(1);
    std::replace(who.begin(), who.end(), '.', '_');
    call.handle = std::string(kPath) + "/request/" + who + "/" + (call.token.empty() ? "t" : call.token);
    g_variant_unref(options);

    Script script;
    {
      std::lock_guard lock(self->mu);
      if (!self->scripts.empty()) {
        script = self->scripts.front();
        self->scripts.pop_front();
      }
      // Recorded before any answer, so a call that fails with CallError counts too.
      self->calls.push_back(call);
      self->log.push_back("call " + call.handle);
    }
    // A waiter may wake before the handle is in open. answer_held() still finds it, because its
    // job is queued on this thread and runs after this callback returns.
    self->cv.notify_all();

    if (script.answer == Answer::CallError) {
      g_dbus_method_invocation_return_dbus_error(inv, "org.freedesktop.portal.Error.Failed", "no backend");
      return;
    }
    // Registered before the reply goes out, so a Close sent as soon as the client knows the handle
    // finds an object.
    guint reg = g_dbus_connection_register_object(c, call.handle.c_str(), self->info->interfaces[1],
                                                  &request_vtable, self, nullptr, nullptr);
    self->open[call.handle] = Open{call.sender, reg};
    g_dbus_method_invocation_return_value(inv, g_variant_new("(o)", call.handle.c_str()));
    // Answered at once: the client must have subscribed before calling.
    if (script.answer != Answer::Hold) self->respond(call.handle, script);
  }

  // Close is the one method of the Request interface, so the method name is not looked at. A Close
  // from another connection is recorded and refused, and the request stays open for its owner.
  static void on_request(GDBusConnection* c, const gchar* sender, const gchar* path, const gchar*, const gchar*,
                         GVariant*, GDBusMethodInvocation* inv, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    auto it = self->open.find(path);
    // The verdict and copies of both names are taken before the entry is erased, since the
    // iterator is invalid after that.
    Close close{sender, path, it != self->open.end() && it->second.sender == sender};
    if (close.from_owner) {
      g_dbus_connection_unregister_object(c, it->second.registration);
      self->open.erase(it);
    }
    {
      std::lock_guard lock(self->mu);
      self->closes.push_back(close);
      self->log.push_back("close " + close.handle);
    }
    self->cv.notify_all();
    if (!close.from_owner) {
      g_dbus_method_invocation_return_dbus_error(inv, "org.freedesktop.portal.Error.NotAllowed", "not yours");
      return;
    }
    g_dbus_method_invocation_return_value(inv, nullptr);
  }

  // Body of the portal's thread. Each path sets ready once; it lives on start()'s stack, so it
  // must not be touched after that.
  void run(std::promise<Status>& ready) {
    // GDBus delivers calls to the context that is the thread's default at registration. Without
    // this push they would go to the global one, which this thread does not run.
    g_main_context_push_thread_default(context);
    GError* e = nullptr;
    conn = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &e);
    if (!conn) {
      ready.set_value(fail(std::string("bus: ") + (e ? e->message : "?")));
      if (e) g_error_free(e);
      g_main_context_pop_thread_default(context);
      return;
    }
    // The object is in place before the name is requested, so a client that sees the name can call
    // it straight away.
    g_dbus_connection_register_object(conn, kPath, info->interfaces[0], &screenshot_vtable, this, nullptr, nullptr);
    GVariant* r = g_dbus_connection_call_sync(conn, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", kName, 4u),
                                              G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &e);
    guint32 result = 0;
    if (r) {
      g_variant_get(r, "(u)", &result);
      g_variant_unref(r);
    }
    if (e) g_error_free(e);
    // A failed call leaves result at 0 and so ends here as well.
    if (result != 1) {
      ready.set_value(fail("could not own the portal's name"));
    } else {
      ready.set_value({});
      g_main_loop_run(loop);
    }
    // Closing the connection makes the bus drop the name, which is how clients learn that the
    // portal is gone.
    g_dbus_connection_close_sync(conn, nullptr, nullptr);
    g_object_unref(conn);
    conn = nullptr;
    g_main_context_pop_thread_default(context);
  }

  // Runs fn on the portal's thread and waits for it.
  void invoke(std::function<void()> fn) {
    // Can stay on the stack because this function waits for it; the loop must be running, or the
    // wait never ends.
    std::promise<void> done;
    struct Job {
      std::function<void()> fn;
      std::promise<void>* done;
    };
    // Lives on the heap because GLib destroys it after the callback returns, possibly when
    // invoke() has already returned.
    auto* job = new Job{std::move(fn), &done};
    g_main_context_invoke_full(
        context, G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
          auto* j = static_cast<Job*>(p);
          j->fn();
          j->done->set_value();
          return G_SOURCE_REMOVE;
        },
        job, [](gpointer p) { delete static_cast<Job*>(p); });
    done.get_future().wait();
  }
};

const GDBusInterfaceVTable FakePortal::Impl::screenshot_vtable = {&FakePortal::Impl::on_screenshot, nullptr,
                                                                  nullptr, {}};
const GDBusInterfaceVTable FakePortal::Impl::request_vtable = {&FakePortal::Impl::on_request, nullptr, nullptr,
                                                               {}};

Result<std::unique_ptr<FakePortal>> FakePortal::start(const std::string& bus_address) {
  auto impl = std::make_unique<Impl>();
  impl->address = bus_address;
  impl->context = g_main_context_new();
  impl->loop = g_main_loop_new(impl->context, FALSE);
  impl->info = g_dbus_node_info_new_for_xml(kXml, nullptr);
  std::promise<Status> ready;
  auto started = ready.get_future();
  Impl* raw = impl.get();
  impl->thread = std::thread([raw, &ready] { raw->run(ready); });
  // Built before the outcome is known, so a failed start also goes through the destructor and
  // joins the thread.
  std::unique_ptr<FakePortal> portal(new FakePortal(std::move(impl)));
  auto status = started.get();
  if (!status) return fail(status.error());
  return portal;
}

FakePortal::FakePortal(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

FakePortal::~FakePortal() {
  // Quit from inside the loop: a quit sent before the loop runs would be lost.
  GSource* quit = g_idle_source_new();
  g_source_set_callback(
      quit,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      impl_->loop, nullptr);
  g_source_attach(quit, impl_->context);
  g_source_unref(quit);
  // The thread uses the loop, context and node info until it ends, so they are released after the
  // join.
  if (impl_->thread.joinable()) impl_->thread.join();
  g_main_loop_unref(impl_->loop);
  g_main_context_unref(impl_->context);
  g_dbus_node_info_unref(impl_->info);
}

void FakePortal::push(Script s) {
  std::lock_guard lock(impl_->mu);
  impl_->scripts.push_back(std::move(s));
}

void FakePortal::answer_held(const std::string& handle, Script s) {
  impl_->invoke([this, handle, s] { impl_->respond(handle, s); });
}

// Returns a copy, which the caller can read without the lock while further calls arrive.
std::vector<FakePortal::Call> FakePortal::calls() {
  std::lock_guard lock(impl_->mu);
  return impl_->calls;
}

std::vector<FakePortal::Close> FakePortal::closes() {
  std::lock_guard lock(impl_->mu);
  return impl_->closes;
}

std::vector<std::string> FakePortal::log() {
  std::lock_guard lock(impl_->mu);
  return impl_->log;
}

// Counts every call since start(), not new ones: with n = 1 it returns at once if a call is
// already recorded. False means the time ran out.
bool FakePortal::wait_for_calls(std::size_t n, int timeout_ms) {
  std::unique_lock lock(impl_->mu);
  return impl_->cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return impl_->calls.size() >= n; });
}

}  // namespace cvl::test
