#include "shell/shell.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <spawn.h>
#include <unistd.h>
#include <webkit2/webkit2.h>
// Xlib names a type "Status" by macro; ours is cvl::Status.
#undef Status

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include "core/diag.hpp"
#include "core/paths.hpp"
#include "platform/display.hpp"
#include "shell/assets.hpp"
#include "shell/body_call.hpp"
#include "shell/clipboard.hpp"
#include "shell/gobj.hpp"
#include "shell/own_facilities.hpp"
#include "shell/screen_monitors.hpp"
#include "shell/shell_window.hpp"
#include "shell/x11_window.hpp"

extern char** environ;

namespace cvl::shell {
namespace {

// The web processes' memory limit (MB) that their pressure thresholds are fractions of.
constexpr unsigned kWebMemoryLimitMb = 100;

// Runs fn once on the main loop after `ms`; answers the source to cancel it with.
guint run_after(int ms, std::function<void()> fn) {
  auto* boxed = std::make_unique<std::function<void()>>(std::move(fn)).release();
  return g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(std::max(0, ms)),
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

// Moves a window where it must stand now, not at GTK's next resize check.
void place_now(GtkWidget* win, const GdkRectangle& r) {
  gtk_window_move(GTK_WINDOW(win), r.x, r.y);
  gtk_window_resize(GTK_WINDOW(win), r.width, r.height);
  if (GdkWindow* g = gtk_widget_get_window(win)) gdk_window_move_resize(g, r.x, r.y, r.width, r.height);
}

// The web view's preferred languages from the process locale (LANGUAGE, LC_ALL, LC_MESSAGES,
// LANG, as GLib reads them), as language tags: "es_AR.UTF-8" gives "es-AR" and "es". Reading
// the variables rather than the C library's locale keeps LANG=es_AR.UTF-8 in Spanish even where
// that locale is not installed. Empty when the locale names no language (C, POSIX).
std::vector<std::string> preferred_language_tags() {
  std::vector<std::string> tags;
  for (const gchar* const* n = g_get_language_names(); n && *n; ++n) {
    std::string name(*n);
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") continue;
    std::replace(name.begin(), name.end(), '_', '-');
    if (std::find(tags.begin(), tags.end(), name) == tags.end()) tags.push_back(name);
  }
  return tags;
}

}  // namespace

// C callbacks of the asset server and of automation, routed to the Shell.
struct ShellCallbacks {
  static void scheme_request(WebKitURISchemeRequest* req, gpointer data) {
    auto* self = static_cast<Shell*>(data);
    if (const char* path = webkit_uri_scheme_request_get_path(req); path && is_body_call_path(path)) {
      self->on_body_call(req);
      return;
    }
    const char* uri = webkit_uri_scheme_request_get_uri(req);
    const PackagedFile& file = resolve_request(uri ? uri : "", self->config_.origin);
    auto bytes = decompress(file);
    if (!bytes) {
      GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, bytes.error().c_str());
      webkit_uri_scheme_request_finish_error(req, e);
      g_error_free(e);
      return;
    }
    auto size = static_cast<gint64>(bytes->size());
    auto owned = std::make_unique<std::vector<std::uint8_t>>(std::move(*bytes));
    const auto* data_ptr = owned->data();
    const auto data_size = owned->size();
    // GBytes owns the buffer from here on and frees it with the response.
    auto* holder = owned.release();
    GBytesPtr gbytes(g_bytes_new_with_free_func(
        data_ptr, data_size, [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); },
        holder));
    GPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(gbytes.get()));
    GPtr<WebKitURISchemeResponse> resp(webkit_uri_scheme_response_new(stream.get(), size));
    webkit_uri_scheme_response_set_status(resp.get(), 200, "OK");
    webkit_uri_scheme_response_set_content_type(resp.get(), std::string(content_type(file.key)).c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // With headers of our own the response's content type must be among them as well.
    soup_message_headers_append(headers, "Content-Type", std::string(content_type(file.key)).c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    if (is_html(file.key)) {
      soup_message_headers_append(headers, "Content-Security-Policy", self->config_.csp.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(resp.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(req, resp.get());
  }

  static void automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* self = static_cast<Shell*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, self->config_.identity.product_name.c_str());
    webkit_application_info_set_version(info, 1, 7, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(automation_view), self);
  }

  static WebKitWebView* automation_view(WebKitAutomationSession*, gpointer data) {
    auto* self = static_cast<Shell*>(data);
    if (auto* w = self->find("main")) return w->view;
    return nullptr;
  }
};

Shell::Shell(const AppConfig& config, GlibMainLoop& loop, Hooks hooks, ShellOptions options)
    : config_(config), loop_(loop), hooks_(std::move(hooks)), options_(std::move(options)),
      own_facilities_{make_app_facility(config_.identity), make_event_facility(*this),
                      make_window_facility(*this), make_store_facility(stores_)} {}

Shell::~Shell() {
  if (web_context_) g_object_unref(web_context_);
}

template <class F>
auto Shell::on_main(F&& f) -> decltype(f()) {
  using R = decltype(f());
  if (loop_.on_main_thread()) return f();
  auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(f));
  auto fut = task->get_future();
  loop_.post([task] { (*task)(); });
  return fut.get();
}

Result<Shell::BuildOutcome> Shell::build() {
  g_set_prgname("corvalinth");
  g_set_application_name(config_.identity.product_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return fail("no se pudo abrir la pantalla (DISPLAY)");
  x11::focus_dialogs_when_shown();

  Handover mine;
  mine.args = options_.argv;
  GCharPtr cwd(g_get_current_dir());
  mine.cwd = cwd ? cwd.get() : "";
  instance_ = std::make_unique<SingleInstance>(config_.identity.identifier, [this](Handover h) {
    loop_.post([this, h = std::move(h)] {
      if (hooks_.second_instance) hooks_.second_instance(*this, h);
    });
  });
  auto outcome = instance_->acquire(mine);
  if (!outcome) return fail("instancia única: " + outcome.error());
  if (*outcome != SingleInstance::Outcome::Primary) return BuildOutcome::OtherInstance;

  gboolean prefer_dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark, nullptr);
  default_prefer_dark_ = prefer_dark;

  auto data_dir = user_data_folder();
  std::string base = data_dir ? (*data_dir / "webview").string() : std::string();
  std::string cache = std::string(g_get_user_cache_dir()) + "/" + config_.identity.identifier;
  GPtr<WebKitWebsiteDataManager> manager(WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(
      WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", base.empty() ? nullptr : base.c_str(),
      "base-cache-directory", cache.c_str(), nullptr)));
  // Web processes keep caches and JavaScript heaps for as long as memory looks plentiful. A
  // limit sized for this program's pages puts both processes under mild pressure once they grow
  // past what an idle page needs, so they give the rest back; nothing is ever killed.
  std::unique_ptr<WebKitMemoryPressureSettings, decltype(&webkit_memory_pressure_settings_free)> pressure(
      webkit_memory_pressure_settings_new(), webkit_memory_pressure_settings_free);
  webkit_memory_pressure_settings_set_memory_limit(pressure.get(), kWebMemoryLimitMb);
  // Mild pressure from a third of the limit on (the default fraction), strict only near it.
  webkit_memory_pressure_settings_set_strict_threshold(pressure.get(), 0.8);
  webkit_memory_pressure_settings_set_kill_threshold(pressure.get(), 0);
  webkit_memory_pressure_settings_set_poll_interval(pressure.get(), 5);
  webkit_website_data_manager_set_memory_pressure_settings(pressure.get());
  auto* ctx = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager.get(),
                                              "memory-pressure-settings", pressure.get(), nullptr));
  web_context_ = ctx;
  webkit_web_context_set_cache_model(ctx, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  if (auto tags = preferred_language_tags(); !tags.empty()) {
    std::vector<const gchar*> list;
    for (const auto& t : tags) list.push_back(t.c_str());
    list.push_back(nullptr);
    webkit_web_context_set_preferred_languages(ctx, list.data());
  }
  webkit_web_context_register_uri_scheme(ctx, config_.scheme.c_str(), ShellCallbacks::scheme_request,
                                         this, nullptr);
  auto* security = webkit_web_context_get_security_manager(ctx);
  webkit_security_manager_register_uri_scheme_as_secure(security, config_.scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, config_.scheme.c_str());
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(ctx, TRUE);
    g_signal_connect(ctx, "automation-started", G_CALLBACK(ShellCallbacks::automation_started), this);
  }

  stores_.set_scheduler([](int ms, std::function<void()> fn) { run_after(ms, std::move(fn)); });
  return BuildOutcome::Run;
}

int Shell::run() {
  loop_.post([this] {
    for (const auto& w : config_.windows) {
      auto made = create_window(w.def, &w);
      if (!made) {
        diag("error al configurar la aplicación: " + made.error());
        exit(1);
        return;
      }
    }
    started_ = true;
    if (hooks_.setup) hooks_.setup(*this);
  });
  gtk_main();
  finish_shutdown();
  return exit_code_;
}

void Shell::finish_shutdown() {
  quitting_ = true;
  stores_.flush_all();
  while (!windows_.empty()) gtk_widget_destroy(windows_.begin()->second->gtk);
  if (instance_) instance_->release();
}

Shell::Window* Shell::find(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

void Shell::add_facility(std::shared_ptr<Facility> facility) {
  facilities_.push_back(std::move(facility));
}

bool Shell::window_exists(std::string_view label) {
  return on_main([&] { return find(label) != nullptr; });
}

std::vector<std::string> Shell::window_labels() {
  return on_main([&] {
    std::vector<std::string> out;
    for (auto& [label, w] : windows_) out.push_back(label);
    return out;
  });
}

Result<bool> Shell::window_is_visible(std::string_view label) {
  return on_main([&]() -> Result<bool> {
    auto* w = find(label);
    if (!w) return fail("no existe la ventana " + std::string(label));
    return static_cast<bool>(gtk_widget_get_visible(w->gtk));
  });
}

Status Shell::window_show(std::string_view label) {
  return on_main([&]() -> Status {
    auto* w = find(label);
    if (!w) return fail("no existe la ventana " + std::string(label));
    if (w->unmanaged) {
      if (!w->cover) return fail("la ventana " + std::string(label) + " no está preparada");
      return present(*w);
    }
    if (!gtk_widget_get_visible(w->gtk) && w->placed) {
      // Back where it was: a window manager would otherwise place it anew.
      gtk_window_move(GTK_WINDOW(w->gtk), w->placed->x, w->placed->y);
      gtk_window_resize(GTK_WINDOW(w->gtk), w->placed->width, w->placed->height);
    }
    gtk_widget_show(w->gtk);
    return {};
  });
}

Status Shell::window_hide(std::string_view label) {
  return on_main([&]() -> Status {
    auto* w = find(label);
    if (!w) return fail("no existe la ventana " + std::string(label));
    if (w->unmanaged) {
      cancel_fallback(*w);
      if (input_holder_ == w->label) {
        x11::release_input();
        input_holder_.clear();
      }
      w->cover.reset();
      w->presented = false;
    } else if (gtk_widget_get_visible(w->gtk)) {
      GdkRectangle r{};
      gtk_window_get_position(GTK_WINDOW(w->gtk), &r.x, &r.y);
      gtk_window_get_size(GTK_WINDOW(w->gtk), &r.width, &r.height);
      w->placed = r;
    }
    gtk_widget_hide(w->gtk);
    return {};
  });
}

Status Shell::window_stage(std::string_view label, WindowDef::Rect cover, int fallback_ms) {
  return on_main([&]() -> Status {
    auto* w = find(label);
    if (!w) return fail("no existe la ventana " + std::string(label));
    if (!w->unmanaged) return fail("la ventana " + std::string(label) + " no se puede preparar");
    cancel_fallback(*w);
    w->cover = cover;
    w->presented = false;
    // Left of the virtual screen, where no monitor ever is: mapped, so its page paints.
    GdkRectangle r = logical(w->gtk, cover);
    r.x = -r.width - 8192;
    r.y = 0;
    place_now(w->gtk, r);
    gtk_widget_show(w->gtk);
    w->fallback = run_after(fallback_ms, [this, l = w->label] {
      auto* staged = find(l);
      if (!staged) return;
      staged->fallback = 0;
      if (staged->cover && !staged->presented) (void)present(*staged);
    });
    return {};
  });
}

Status Shell::window_present(std::string_view label) {
  return on_main([&]() -> Status {
    auto* w = find(label);
    if (!w) return fail("no existe la ventana " + std::string(label));
    if (!w->unmanaged || !w->cover) return fail("la ventana " + std::string(label) + " no está preparada");
    return present(*w);
  });
}

Status Shell::present(Window& w) {
  cancel_fallback(w);
  if (!gtk_widget_get_visible(w.gtk)) gtk_widget_show(w.gtk);
  place_now(w.gtk, logical(w.gtk, *w.cover));
  if (GdkWindow* g = gtk_widget_get_window(w.gtk)) gdk_window_raise(g);
  gtk_widget_grab_focus(GTK_WIDGET(w.view));
  // No window manager makes this window active, so its view would never hear that it has the
  // keyboard: tell it, as GTK's own pop-ups do.
  GdkEvent* focus = gdk_event_new(GDK_FOCUS_CHANGE);
  focus->focus_change.type = GDK_FOCUS_CHANGE;
  focus->focus_change.in = TRUE;
  focus->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(w.gtk)));
  gtk_widget_send_focus_change(GTK_WIDGET(w.view), focus);
  gdk_event_free(focus);
  w.presented = true;
  // Keys and pointer from the first moment: no window manager hands input to this window. One
  // presented window holds them for all (the others are the same program's).
  auto* holder = input_holder_.empty() ? nullptr : find(input_holder_);
  if (!holder || !holder->presented) {
    input_holder_.clear();
    retry_input_grab(w.label, 50);
  }
  gdk_display_flush(gdk_display_get_default());
  return {};
}

void Shell::retry_input_grab(const std::string& label, int attempts_left) {
  auto* w = find(label);
  if (!w || !w->presented || (!input_holder_.empty() && input_holder_ != label)) return;
  if (x11::take_input(w->gtk)) {
    input_holder_ = label;
    return;
  }

  // Another program holds the keyboard or the pointer (a menu, a key still held): try again.
  if (attempts_left > 0) {
    run_after(10, [this, label, attempts_left] { retry_input_grab(label, attempts_left - 1); });
  }
}

bool Shell::wait_window_gone(std::string_view label, int max_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(max_ms);
  bool gone = false;
  for (;;) {
    gone = on_main([&] {
      auto* w = find(label);
      return !w || x11::toplevel_unmapped(w->gtk);
    });
    if (gone || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (!gone) return false;
  // A compositing manager shows the screen one frame after it learns of the change.
  if (const int frame = on_main([] { return x11::compositor_frame_ms(); }); frame > 0) {
    const auto left = deadline - std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        left, std::chrono::milliseconds(frame)));
  }
  return true;
}

Status Shell::window_focus(std::string_view label) {
  return on_main([&]() -> Status {
    auto* w = find(label);
    if (!w) return fail("no existe la ventana " + std::string(label));
    // A timestamp from the X server: window managers refuse focus requests dated "now" (0).
    GdkWindow* g = gtk_widget_get_window(w->gtk);
    guint32 ts = g && GDK_IS_X11_WINDOW(g) ? gdk_x11_get_server_time(g) : GDK_CURRENT_TIME;
    gtk_window_present_with_time(GTK_WINDOW(w->gtk), ts);
    gtk_widget_grab_focus(GTK_WIDGET(w->view));
    return {};
  });
}

Status Shell::window_unminimize(std::string_view label) {
  return on_main([&]() -> Status {
    auto* w = find(label);
    if (!w) return fail("no existe la ventana " + std::string(label));
    gtk_window_deiconify(GTK_WINDOW(w->gtk));
    return {};
  });
}

void Shell::window_close(std::string_view label) {
  loop_.post([this, l = std::string(label)] {
    if (auto* w = find(l)) gtk_window_close(GTK_WINDOW(w->gtk));
  });
}

void Shell::close_windows_with_prefix(std::string_view prefix) {
  loop_.post([this, p = std::string(prefix)] {
    std::vector<GtkWidget*> doomed;
    for (auto& [label, w] : windows_) {
      if (label.starts_with(p)) doomed.push_back(w->gtk);
    }
    for (auto* g : doomed) gtk_window_close(GTK_WINDOW(g));
  });
}

Status Shell::build_window(const WindowDef& def) {
  return on_main([&]() -> Status { return create_window(def, nullptr); });
}

std::optional<WindowDef::Rect> Shell::window_rect(std::string_view label) {
  return on_main([&]() -> std::optional<WindowDef::Rect> {
    auto* w = find(label);
    if (!w) return std::nullopt;
    GdkWindow* g = gtk_widget_get_window(w->gtk);
    if (!g) return std::nullopt;
    GdkRectangle r;
    gdk_window_get_frame_extents(g, &r);
    int s = gdk_window_get_scale_factor(g);
    return WindowDef::Rect{r.x * s, r.y * s, static_cast<uint32_t>(r.width * s),
                            static_cast<uint32_t>(r.height * s)};
  });
}

void Shell::sync_display() {
  on_main([] { gdk_display_sync(gdk_display_get_default()); });
}

Result<std::vector<ShellMonitor>> Shell::monitors() {
  return on_main([]() -> Result<std::vector<ShellMonitor>> {
    GdkDisplay* d = gdk_display_get_default();
    if (!d) return fail("sin pantalla");
    // The server's own monitor list first: the one the captures use.
    if (auto randr = randr_shell_monitors(); randr && !randr->empty()) return *randr;
    // GDK's geometry is in its own units (its integer window scale); the monitor's scale is the
    // display's, as everywhere else.
    const double scale = platform::display_scale();
    std::vector<ShellMonitor> out;
    int n = gdk_display_get_n_monitors(d);
    bool any_primary = false;
    for (int i = 0; i < n; ++i) {
      GdkMonitor* m = gdk_display_get_monitor(d, i);
      GdkRectangle g;
      gdk_monitor_get_geometry(m, &g);
      int s = gdk_monitor_get_scale_factor(m);
      ShellMonitor sm;
      const char* model = gdk_monitor_get_model(m);
      sm.name = model ? model : ("monitor-" + std::to_string(i));
      sm.x = g.x * s;
      sm.y = g.y * s;
      sm.width = static_cast<uint32_t>(g.width * s);
      sm.height = static_cast<uint32_t>(g.height * s);
      sm.scale = scale;
      sm.primary = gdk_monitor_is_primary(m);
      any_primary = any_primary || sm.primary;
      out.push_back(std::move(sm));
    }
    if (!any_primary && !out.empty()) out.front().primary = true;
    return out;
  });
}

Status Shell::clipboard_set_text(std::string text) {
  return on_main([&]() -> Status { return clipboard::set_text(text); });
}

Status Shell::clipboard_set_png(std::vector<uint8_t> png) {
  return on_main([&]() -> Status { return clipboard::offer_png(std::move(png)); });
}

Result<std::optional<ClipboardImage>> Shell::clipboard_read_image() {
  if (loop_.on_main_thread()) return fail("lectura del portapapeles desde el hilo principal");
  using Answer = Result<std::optional<ClipboardImage>>;
  auto answer = std::make_shared<std::promise<Answer>>();
  auto fut = answer->get_future();
  loop_.post([answer] { clipboard::request_image([answer](Answer a) { answer->set_value(std::move(a)); }); });
  // GTK gives up on a silent owner by itself; this only bounds a stuck transfer.
  if (fut.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    return fail("el portapapeles no respondió");
  }
  return fut.get();
}

void Shell::set_theme(std::string_view theme) {
  int mode = theme == "dark" ? 1 : theme == "light" ? 0 : -1;
  loop_.post([this, mode] {
    gboolean dark = mode < 0 ? default_prefer_dark_ : mode == 1;
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
  });
}

void Shell::exit(int code) {
  auto quit = [this, code] {
    exit_code_ = code;
    quitting_ = true;
    if (gtk_main_level() > 0) gtk_main_quit();
  };
  if (loop_.on_main_thread()) {
    quit();
  } else {
    loop_.post(quit);
  }
}

void Shell::restart() {
  on_main([this] {
    // The next process must come up as the running instance: give up the mark first.
    finish_shutdown();
    std::vector<std::string> args = options_.argv;
    if (args.empty()) args.emplace_back("corvalinth");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The program file found at start (argv[0], absolute): once an update has been renamed over
    // it, "/proc/self/exe" would still start the old, replaced program.
    const char* program = args[0].starts_with('/') ? args[0].c_str() : "/proc/self/exe";
    pid_t pid;
    int rc = ::posix_spawn(&pid, program, nullptr, nullptr, argv.data(), environ);
    if (rc != 0) diag("[shell] no se pudo reiniciar: " + os_error_text(rc));
    std::fflush(nullptr);
    ::_exit(0);
  });
}

// These touch GTK and WebKit directly: a call from another thread is a bug, stopped here rather
// than left to corrupt the toolkit's state.
void Shell::require_main_thread(const char* method) const {
  if (loop_.on_main_thread()) return;
  diag(std::string("[shell] Shell::") + method + " llamado fuera del hilo principal");
  std::abort();
}

void Shell::disable_browser_keys(std::string_view label) {
  require_main_thread("disable_browser_keys");
  auto* w = find(label);
  if (!w) return;
  WebKitSettings* s = webkit_web_view_get_settings(w->view);
  if (!s) {
    diag("[browser_keys] no se pudieron apagar los atajos del navegador: sin ajustes de la vista");
    return;
  }
  webkit_settings_set_enable_developer_extras(s, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(s, FALSE);
  webkit_settings_set_zoom_text_only(s, FALSE);
  if (webkit_web_view_get_zoom_level(w->view) != 1.0) webkit_web_view_set_zoom_level(w->view, 1.0);
}

Status Shell::set_title(std::string_view label, std::string_view title) {
  require_main_thread("set_title");
  auto* w = find(label);
  if (!w) return fail("no existe la ventana " + std::string(label));
  gtk_window_set_title(GTK_WINDOW(w->gtk), std::string(title).c_str());
  return {};
}

Status Shell::evaluate_script(std::string_view label, const std::string& script) {
  require_main_thread("evaluate_script");
  auto* w = find(label);
  if (!w) return fail("no existe la ventana " + std::string(label));
  webkit_web_view_evaluate_javascript(w->view, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
  return {};
}

std::optional<std::string> Shell::window_title(std::string_view label) {
  require_main_thread("window_title");
  auto* w = find(label);
  if (!w) return std::nullopt;
  const char* t = gtk_window_get_title(GTK_WINDOW(w->gtk));
  return std::string(t ? t : "");
}

}  // namespace cvl::shell
