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
#include "shell/assets.hpp"
#include "shell/body_call.hpp"
#include "shell/clipboard.hpp"
#include "shell/gobj.hpp"
#include "shell/own_facilities.hpp"
#include "shell/screen_monitors.hpp"
#include "shell/x11_window.hpp"

extern char** environ;

namespace cvl::shell {

struct Shell::Window {
  Shell* shell = nullptr;
  std::string label;
  GtkWidget* gtk = nullptr;           // owned by GTK (toplevel), destroyed with gtk_widget_destroy
  WebKitWebView* view = nullptr;      // child of gtk
  GPtr<WebKitUserContentManager> ucm; // one per view: it tells which window a message came from
  bool unmanaged = false;             // override-redirect: the program places it and gives it input
  std::optional<WindowSpec::Rect> cover;  // staged: the physical rectangle it is presented over
  bool presented = false;
  guint fallback = 0;                 // a staged window's own presentation, when nothing else comes
  std::optional<GdkRectangle> placed; // where a managed window stood when it was hidden
};

namespace {

// The web processes' memory limit (MB) that their pressure thresholds are fractions of.
constexpr unsigned kWebMemoryLimitMb = 100;

constexpr const char* kCommandHandler = "cvl";
constexpr const char* kShellHandler = "cvlShell";

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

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

void cancel_fallback(Shell::Window& w) {
  if (w.fallback) g_source_remove(w.fallback);
  w.fallback = 0;
}

// Logical (GTK) units of a physical rectangle.
GdkRectangle logical(GtkWidget* win, const WindowSpec::Rect& r) {
  const int s = std::max(1, gtk_widget_get_scale_factor(win));
  return {r.x / s, r.y / s, static_cast<int>(r.width) / s, static_cast<int>(r.height) / s};
}

// Moves a window where it must stand now, not at GTK's next resize check.
void place_now(GtkWidget* win, const GdkRectangle& r) {
  gtk_window_move(GTK_WINDOW(win), r.x, r.y);
  gtk_window_resize(GTK_WINDOW(win), r.width, r.height);
  if (GdkWindow* g = gtk_widget_get_window(win)) gdk_window_move_resize(g, r.x, r.y, r.width, r.height);
}

// Answers one page call exactly once, on the main thread, whichever thread settles it.
class PageReply final : public ReplySink, public std::enable_shared_from_this<PageReply> {
 public:
  PageReply(GlibMainLoop& loop, WebKitScriptMessageReply* reply, JSCContext* context)
      : loop_(loop), reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~PageReply() override {
    auto* r = reply_;
    auto* c = context_;
    auto release = [r, c] {
      webkit_script_message_reply_unref(r);
      g_object_unref(c);
    };
    if (loop_.on_main_thread()) {
      release();
    } else {
      loop_.post(release);
    }
  }
  void resolve(const Json& value) override { resolve_text(to_json_text(value)); }
  // The answer as JSON text: handed to the page's JavaScript engine as it is, so records keep
  // their member order and nothing is parsed twice on this side.
  void resolve_text(const std::string& json_text) override {
    if (loop_.on_main_thread()) {
      answer_text(json_text);
    } else {
      loop_.post([self = shared_from_this(), json_text]() { self->answer_text(json_text); });
    }
  }
  void reject(const std::string& message) override {
    if (loop_.on_main_thread()) {
      webkit_script_message_reply_return_error_message(reply_, message.c_str());
    } else {
      loop_.post([self = shared_from_this(), message]() {
        webkit_script_message_reply_return_error_message(self->reply_, message.c_str());
      });
    }
  }
 private:
  void answer_text(const std::string& json_text) {
    JSCValue* v;
    if (json_text.size() >= 2 && json_text.front() == '"' &&
        json_text.find('\\', 1) == std::string::npos) {
      // A string without escapes (data URLs, most texts): its bytes go over as they are.
      GBytesPtr bytes(g_bytes_new_static(json_text.data() + 1, json_text.size() - 2));
      v = jsc_value_new_string_from_bytes(context_, bytes.get());
    } else {
      v = jsc_value_new_from_json(context_, json_text.c_str());
    }
    if (v == nullptr) {
      webkit_script_message_reply_return_error_message(reply_, "respuesta inválida");
      return;
    }
    webkit_script_message_reply_return_value(reply_, v);
    g_object_unref(v);
  }
  GlibMainLoop& loop_;
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

std::shared_ptr<PageReply> make_reply(GlibMainLoop& loop, WebKitScriptMessageReply* r, JSCValue* v) {
  auto p = std::make_shared<PageReply>(loop, r, jsc_value_get_context(v));
  return p;
}

Result<Json> message_json(JSCValue* value) {
  GCharPtr text(jsc_value_to_json(value, 0));
  if (!text) return fail("mensaje inválido");
  Json j = Json::parse(text.get(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return fail("mensaje inválido");
  return j;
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

void open_external(const std::string& uri) {
  GErrorOut err;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, err.out())) {
    diag("[shell] no se pudo abrir un enlace externo: " + err.message());
  }
}

// Answers a request on the application's scheme that is not a packaged file: the page reads
// the status and the text (an error's text is the failure's own).
void answer_scheme_request(WebKitURISchemeRequest* req, int status, const char* type, std::string body) {
  auto owned = std::make_unique<std::string>(std::move(body));
  const auto size = static_cast<gint64>(owned->size());
  GBytesPtr bytes(g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned.get()));
  owned.release();  // the GBytes frees it with the response
  GPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  GPtr<WebKitURISchemeResponse> resp(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(resp.get(), static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(resp.get(), type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type);
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(resp.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(req, resp.get());
}

constexpr const char* kTextType = "text/plain; charset=utf-8";

// Answers a body call exactly once, on the main thread, whichever thread settles it; the
// request is let go on the main thread as well.
class SchemeAnswer final : public std::enable_shared_from_this<SchemeAnswer> {
 public:
  SchemeAnswer(GlibMainLoop& loop, WebKitURISchemeRequest* req)
      : loop_(loop), req_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(req))) {}
  ~SchemeAnswer() {
    auto* r = req_;
    if (loop_.on_main_thread()) {
      g_object_unref(r);
    } else {
      loop_.post([r] { g_object_unref(r); });
    }
  }
  SchemeAnswer(const SchemeAnswer&) = delete;
  SchemeAnswer& operator=(const SchemeAnswer&) = delete;

  void settle(Result<Json> r) {
    if (loop_.on_main_thread()) return answer(std::move(r));
    loop_.post([self = shared_from_this(), r = std::move(r)]() mutable { self->answer(std::move(r)); });
  }
  void refuse(int status, std::string text) { settle_status(status, std::move(text)); }

 private:
  void settle_status(int status, std::string text) {
    if (answered_) return;
    answered_ = true;
    answer_scheme_request(req_, status, kTextType, std::move(text));
  }
  void answer(Result<Json> r) {
    if (!r) return settle_status(500, std::move(r.error()));
    if (answered_) return;
    answered_ = true;
    // Text (a data URL) goes as it is: tens of megabytes are not escaped into JSON and back.
    if (r->is_string()) {
      answer_scheme_request(req_, 200, kTextType, std::move(r->get_ref<std::string&>()));
    } else {
      answer_scheme_request(req_, 200, "application/json", to_json_text(*r));
    }
  }
  GlibMainLoop& loop_;
  WebKitURISchemeRequest* req_;
  bool answered_ = false;
};

// A body call between its checks and its facility: the body being read.
struct BodyRead {
  std::shared_ptr<SchemeAnswer> answer;
  std::shared_ptr<Facility> facility;
  std::string label;
  BodyCall call;
  std::size_t expected = 0;
  std::vector<std::uint8_t> buffer;  // one byte more than expected, to see a longer body
  GPtr<GInputStream> stream;
};

void body_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
  gsize got = 0;
  GErrorOut err;
  if (!g_input_stream_read_all_finish(G_INPUT_STREAM(source), result, &got, err.out())) {
    return read->answer->refuse(400, "no se pudieron leer los datos: " + err.message());
  }
  if (auto refusal = check_body_length(got, read->expected)) {
    return read->answer->refuse(refusal->status, refusal->text);
  }
  read->buffer.resize(read->expected);
  read->facility->call_with_body(read->label, read->call.op, read->call.args, std::move(read->buffer),
                                 [answer = read->answer](Result<Json> r) { answer->settle(std::move(r)); });
}

}  // namespace

// C callbacks of GTK and WebKit, routed to the Shell.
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

  static gboolean command_message(WebKitUserContentManager*, JSCValue* value,
                                  WebKitScriptMessageReply* reply, gpointer data) {
    auto* w = static_cast<Shell::Window*>(data);
    w->shell->on_command(*w, value, reply);
    return TRUE;
  }

  static gboolean shell_message(WebKitUserContentManager*, JSCValue* value,
                                WebKitScriptMessageReply* reply, gpointer data) {
    auto* w = static_cast<Shell::Window*>(data);
    w->shell->on_shell_call(*w, value, reply);
    return TRUE;
  }

  static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                WebKitPolicyDecisionType type, gpointer data) {
    auto* w = static_cast<Shell::Window*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* nav = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(nav));
    std::string uri = raw ? raw : "";
    const std::string& origin = w->shell->config_.origin;
    bool ours = uri == origin || starts_with(uri, origin + "/");
    if (ours && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    // Any other origin never loads in our windows. A link the user follows opens in the
    // system's handler when the opener's scope allows it.
    webkit_policy_decision_ignore(decision);
    bool by_user = webkit_navigation_action_is_user_gesture(nav) &&
                   (webkit_navigation_action_get_navigation_type(nav) ==
                        WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                    type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION);
    if (!ours && by_user && w->shell->config_.open_url.permits(uri)) open_external(uri);
    return TRUE;
  }

  static void load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* w = static_cast<Shell::Window*>(data);
    if (event == WEBKIT_LOAD_COMMITTED && w->shell->hooks_.page_load) {
      std::string label = w->label;
      w->shell->hooks_.page_load(*w->shell, label);
    }
  }

  static gboolean context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                               WebKitHitTestResult*, gpointer) {
    // Browser items (navigation, reload, inspector) have no place in the application's pages.
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* l = items; l; l = l->next) {
      auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
      switch (webkit_context_menu_item_get_stock_action(item)) {
        case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
        case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
        case WEBKIT_CONTEXT_MENU_ACTION_STOP:
        case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
        case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
          webkit_context_menu_remove(menu, item);
          break;
        default:
          break;
      }
    }
    g_list_free(items);
    return webkit_context_menu_get_n_items(menu) == 0;  // nothing left: no menu
  }

  static gboolean delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto* w = static_cast<Shell::Window*>(data);
    Shell* s = w->shell;
    if (s->quitting_) return FALSE;
    if (s->hooks_.close_requested) {
      std::string label = w->label;
      return s->hooks_.close_requested(*s, label) ? TRUE : FALSE;
    }
    return FALSE;
  }

  static void destroy(GtkWidget*, gpointer data) {
    auto* w = static_cast<Shell::Window*>(data);
    w->shell->window_destroyed(w->label);
  }

  static GtkWidget* create_view(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;  // no pop-up windows; external links are opened by the navigation guard
  }

  static void web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason,
                                     gpointer data) {
    auto* w = static_cast<Shell::Window*>(data);
    diag("[shell] el proceso web de la ventana " + w->label + " terminó; se recarga la página");
    webkit_web_view_reload(view);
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

  stores_.set_scheduler([this](int ms, std::function<void()> fn) {
    auto* boxed = std::make_unique<std::function<void()>>(std::move(fn)).release();
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(ms),
        [](gpointer p) -> gboolean {
          (*static_cast<std::function<void()>*>(p))();
          return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
  });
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

Status Shell::create_window(const WindowSpec& def, const WindowConfig* config) {
  if (find(def.label)) return fail("ya existe una ventana " + def.label);
  auto w = std::make_unique<Window>();
  w->shell = this;
  w->label = def.label;
  w->ucm.reset(webkit_user_content_manager_new());
  webkit_user_content_manager_register_script_message_handler_with_reply(w->ucm.get(), kCommandHandler,
                                                                         nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(w->ucm.get(), kShellHandler,
                                                                         nullptr);
  g_signal_connect(w->ucm.get(), "script-message-with-reply-received::cvl",
                   G_CALLBACK(ShellCallbacks::command_message), w.get());
  g_signal_connect(w->ucm.get(), "script-message-with-reply-received::cvlShell",
                   G_CALLBACK(ShellCallbacks::shell_message), w.get());

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_page_cache(settings, FALSE);

  // Later views share the first view's web process.
  auto* view_obj = g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", first_view_ ? nullptr : web_context_, "related-view",
      first_view_, "user-content-manager", w->ucm.get(), "settings", settings,
      "is-controlled-by-automation", options_.automation ? TRUE : FALSE, nullptr);
  g_object_unref(settings);
  w->view = WEBKIT_WEB_VIEW(view_obj);
  if (!first_view_) first_view_ = w->view;

  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  w->gtk = win;
  gtk_window_set_title(GTK_WINDOW(win), def.title.c_str());
  gtk_window_set_decorated(GTK_WINDOW(win), def.decorations);
  gtk_window_set_resizable(GTK_WINDOW(win), def.resizable);
  gtk_window_set_keep_above(GTK_WINDOW(win), def.always_on_top);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(win), def.skip_taskbar);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(win), def.skip_taskbar);
  gtk_window_set_accept_focus(GTK_WINDOW(win), def.focusable);
  gtk_window_set_focus_on_map(GTK_WINDOW(win), def.focused);
  w->unmanaged = def.unmanaged;
  if (def.unmanaged) {
    // No window manager between the program and the screen: it lies exactly where it is put, on
    // top, the moment it is put there. Until then it waits hidden at its size.
    const GdkRectangle r = def.cover ? logical(win, *def.cover) : GdkRectangle{0, 0, def.width, def.height};
    gtk_window_set_default_size(GTK_WINDOW(win), r.width, r.height);
    gtk_window_move(GTK_WINDOW(win), r.x, r.y);
    GdkRGBA black{0, 0, 0, 1};
    webkit_web_view_set_background_color(w->view, &black);
  } else if (def.cover) {
    // GTK places windows in its own (scaled) units; the rectangle is in physical pixels. The
    // window also asks to be full screen, so a window manager puts it over the monitor it stands
    // on, panels included, instead of fitting it into the work area.
    const int s = std::max(1, gtk_widget_get_scale_factor(win));
    gtk_window_move(GTK_WINDOW(win), def.cover->x / s, def.cover->y / s);
    gtk_window_set_default_size(GTK_WINDOW(win), static_cast<gint>(def.cover->width) / s,
                                static_cast<gint>(def.cover->height) / s);
    gtk_window_fullscreen(GTK_WINDOW(win));
  } else {
    gtk_window_set_default_size(GTK_WINDOW(win), def.width, def.height);
    if (def.x && def.y) gtk_window_move(GTK_WINDOW(win), *def.x, *def.y);
    if (!def.resizable) {
      // A non-resizable GTK window takes its content's natural size (a web view asks for more
      // than a small square); fixed bounds keep the asked size instead.
      gtk_window_set_resizable(GTK_WINDOW(win), TRUE);
      GdkGeometry fixed{};
      fixed.min_width = fixed.max_width = def.width;
      fixed.min_height = fixed.max_height = def.height;
      gtk_window_set_geometry_hints(GTK_WINDOW(win), nullptr, &fixed,
                                    static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    }
  }
  if (config && (config->min_width > 0 || config->min_height > 0)) {
    GdkGeometry g{};
    g.min_width = config->min_width;
    g.min_height = config->min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(win), nullptr, &g, GDK_HINT_MIN_SIZE);
  }
  if (config && !config->closable) gtk_window_set_deletable(GTK_WINDOW(win), FALSE);
  if (def.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(win);
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(win, rgba);
    gtk_widget_set_app_paintable(win, TRUE);
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(w->view, &clear);
  }
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(w->view));

  g_signal_connect(w->view, "decide-policy", G_CALLBACK(ShellCallbacks::decide_policy), w.get());
  g_signal_connect(w->view, "load-changed", G_CALLBACK(ShellCallbacks::load_changed), w.get());
  g_signal_connect(w->view, "context-menu", G_CALLBACK(ShellCallbacks::context_menu), w.get());
  g_signal_connect(w->view, "create", G_CALLBACK(ShellCallbacks::create_view), w.get());
  g_signal_connect(w->view, "web-process-terminated",
                   G_CALLBACK(ShellCallbacks::web_process_terminated), w.get());
  g_signal_connect(win, "delete-event", G_CALLBACK(ShellCallbacks::delete_event), w.get());
  g_signal_connect(win, "destroy", G_CALLBACK(ShellCallbacks::destroy), w.get());

  std::string uri = config_.origin + "/" + def.page;
  webkit_web_view_load_uri(w->view, uri.c_str());
  gtk_widget_show(GTK_WIDGET(w->view));
  gtk_widget_realize(win);
  if (def.unmanaged) gdk_window_set_override_redirect(gtk_widget_get_window(win), TRUE);
  Window* raw = w.get();
  windows_.emplace(def.label, std::move(w));
  {
    std::lock_guard l(receivers_mu_);
    receivers_.insert(def.label);
  }
  for (auto& f : facilities_) f->window_created(def.label, raw->gtk, raw->view);
  for (auto& f : own_facilities_) f->window_created(def.label, raw->gtk, raw->view);
  if (def.visible) gtk_widget_show(raw->gtk);
  return {};
}

void Shell::add_facility(std::shared_ptr<Facility> facility) {
  facilities_.push_back(std::move(facility));
}

void Shell::window_destroyed(const std::string& label_ref) {
  std::string label = label_ref;  // the window (and its label) goes away below
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  Window* w = it->second.get();
  cancel_fallback(*w);
  if (input_holder_ == label) {
    x11::release_input();
    input_holder_.clear();
  }
  g_signal_handlers_disconnect_by_data(w->ucm.get(), w);
  g_signal_handlers_disconnect_by_data(w->view, w);
  if (first_view_ == w->view) first_view_ = nullptr;
  windows_.erase(it);
  {
    std::lock_guard l(receivers_mu_);
    receivers_.erase(label);
  }
  for (auto& f : facilities_) f->window_destroyed(label);
  for (auto& f : own_facilities_) f->window_destroyed(label);
  if (!quitting_ && hooks_.destroyed) hooks_.destroyed(*this, label);
}

bool Shell::page_is_ours(Window& w) {
  const char* uri = webkit_web_view_get_uri(w.view);
  if (!uri) return false;
  std::string_view u(uri);
  return starts_with(u, config_.origin + "/") || u == config_.origin;
}

namespace {

struct PageCall {
  std::string name;
  Json message;
};

// Reads a page's call: refused (and answered) unless it comes from our own page and names its
// command or operation under `key`.
std::optional<PageCall> read_page_call(bool ours, JSCValue* value, WebKitScriptMessageReply* reply,
                                       const char* key) {
  if (!ours) {
    webkit_script_message_reply_return_error_message(reply, "origen no permitido");
    return std::nullopt;
  }
  auto msg = message_json(value);
  if (!msg || !(*msg)[key].is_string()) {
    webkit_script_message_reply_return_error_message(reply, "mensaje inválido");
    return std::nullopt;
  }
  std::string name = (*msg)[key].get<std::string>();
  return PageCall{std::move(name), std::move(*msg)};
}

}  // namespace

void Shell::on_command(Window& w, void* js_value, void* raw_reply) {
  auto* value = static_cast<JSCValue*>(js_value);
  auto* reply = static_cast<WebKitScriptMessageReply*>(raw_reply);
  auto call = read_page_call(page_is_ours(w), value, reply, "cmd");
  if (!call) return;
  Json args = call->message.contains("args") ? call->message["args"] : Json::object();
  Reply r(make_reply(loop_, reply, value));
  if (!dispatcher_ || !dispatcher_->dispatch(call->name, std::move(args), r)) {
    r.err(command_not_found_text(call->name));
  }
}

void Shell::on_shell_call(Window& w, void* js_value, void* raw_reply) {
  auto* value = static_cast<JSCValue*>(js_value);
  auto* reply = static_cast<WebKitScriptMessageReply*>(raw_reply);
  auto call = read_page_call(page_is_ours(w), value, reply, "op");
  if (!call) return;
  const std::string& op = call->name;
  Json args = call->message.contains("args") && call->message["args"].is_object()
                  ? call->message["args"]
                  : Json::object();
  if (!config_.permissions.allowed(w.label, op)) {
    std::string text = "operación no permitida en la ventana " + w.label + ": " + op;
    webkit_script_message_reply_return_error_message(reply, text.c_str());
    return;
  }
  Reply answer(make_reply(loop_, reply, value));
  for (auto& f : facilities_) {
    if (!f->handles(op)) continue;
    f->call(w.label, op, args, [answer](Result<Json> r) { answer.settle(r); });
    return;
  }
  // The shell's own facilities last: a facility built outside may answer one of their names.
  for (auto& f : own_facilities_) {
    if (!f->handles(op)) continue;
    f->call(w.label, op, args, [answer](Result<Json> r) { answer.settle(r); });
    return;
  }
  answer.settle(Result<Json>(fail("operación no disponible: " + op)));
}

void Shell::on_body_call(void* raw_request) {
  auto* req = static_cast<WebKitURISchemeRequest*>(raw_request);
  auto answer = std::make_shared<SchemeAnswer>(loop_, req);
  std::optional<std::string> label;
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(req);
  for (auto& [l, w] : windows_) {
    if (view != nullptr && w->view == view && page_is_ours(*w)) label = l;
  }
  const char* raw_uri = webkit_uri_scheme_request_get_uri(req);
  const char* method = webkit_uri_scheme_request_get_http_method(req);
  const char* path = webkit_uri_scheme_request_get_path(req);
  std::string_view uri = raw_uri ? raw_uri : "";
  std::string_view query;
  if (auto q = uri.find('?'); q != std::string_view::npos) query = uri.substr(q + 1, uri.find('#', q) - q - 1);
  auto call = read_body_call(method ? method : "", path ? path : "", query, label, config_.permissions);
  if (!call) return answer->refuse(call.error().status, call.error().text);
  std::shared_ptr<Facility> facility;
  for (auto& f : facilities_) {
    if (f->handles(call->op)) facility = f;
  }
  if (!facility) return answer->refuse(404, "operación no disponible: " + call->op);
  // The facility's own bound first: nothing the page claims is read or made room for before.
  auto expected = facility->body_length(call->op, call->args);
  if (!expected) return answer->refuse(400, expected.error());
  auto read = std::make_unique<BodyRead>();
  read->answer = answer;
  read->facility = facility;
  read->label = *label;
  read->call = std::move(*call);
  read->expected = *expected;
  // The body is copied out of the web process whole; a request without one reads as empty.
  read->stream.reset(webkit_uri_scheme_request_get_http_body(req));
  if (!read->stream) read->stream.reset(g_memory_input_stream_new());
  try {
    read->buffer.resize(*expected + 1);
  } catch (const std::bad_alloc&) {
    return answer->refuse(500, "sin memoria para los datos");
  }
  // Read away from the main loop (GIO reads a stream without polling on a worker thread).
  GInputStream* stream = read->stream.get();
  BodyRead* raw = read.release();
  g_input_stream_read_all_async(stream, raw->buffer.data(), raw->buffer.size(), G_PRIORITY_DEFAULT, nullptr,
                                body_read, raw);
}

void Shell::deliver_event(Window& w, std::string_view event, const Json& payload) {
  if (!page_is_ours(w)) return;
  std::string script = "window.__cvlEvent&&window.__cvlEvent(" +
                       Json(std::string(event)).dump(-1, ' ', false, Json::error_handler_t::replace) +
                       "," + payload.dump(-1, ' ', false, Json::error_handler_t::replace) + ")";
  webkit_web_view_evaluate_javascript(w.view, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Delivery happens on the main loop; what can be known at once, that no window is there to
// receive the event, is reported at once.
Status Shell::emit_all(std::string_view event, const Json& payload) {
  {
    std::lock_guard l(receivers_mu_);
    if (receivers_.empty()) return fail("no hay ventanas que reciban el evento " + std::string(event));
  }
  loop_.post([this, e = std::string(event), p = payload] {
    for (auto& [label, w] : windows_) deliver_event(*w, e, p);
  });
  return {};
}

Status Shell::emit_to(std::string_view label, std::string_view event, const Json& payload) {
  {
    std::lock_guard l(receivers_mu_);
    if (!receivers_.contains(label)) return fail("no existe la ventana " + std::string(label));
  }
  loop_.post([this, l = std::string(label), e = std::string(event), p = payload] {
    if (auto* w = find(l)) deliver_event(*w, e, p);
  });
  return {};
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

Status Shell::window_stage(std::string_view label, WindowSpec::Rect cover, int fallback_ms) {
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
      if (starts_with(label, p)) doomed.push_back(w->gtk);
    }
    for (auto* g : doomed) gtk_window_close(GTK_WINDOW(g));
  });
}

Status Shell::build_window(const WindowSpec& def) {
  return on_main([&]() -> Status { return create_window(def, nullptr); });
}

std::optional<WindowSpec::Rect> Shell::window_rect(std::string_view label) {
  return on_main([&]() -> std::optional<WindowSpec::Rect> {
    auto* w = find(label);
    if (!w) return std::nullopt;
    GdkWindow* g = gtk_widget_get_window(w->gtk);
    if (!g) return std::nullopt;
    GdkRectangle r;
    gdk_window_get_frame_extents(g, &r);
    int s = gdk_window_get_scale_factor(g);
    return WindowSpec::Rect{r.x * s, r.y * s, static_cast<uint32_t>(r.width * s),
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
    GdkMonitor* first = gdk_display_get_n_monitors(d) > 0 ? gdk_display_get_monitor(d, 0) : nullptr;
    if (auto randr = randr_shell_monitors(first ? gdk_monitor_get_scale_factor(first) : 1);
        randr && !randr->empty()) {
      return *randr;
    }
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
      sm.scale = s;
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
