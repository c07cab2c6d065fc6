// The window factory: a GTK window around a web view of its own (later views share the first
// one's web process), placed and dressed as its definition asks, with the signals that keep its
// page to our own origin, route its messages to the bridge and tell the program of its close
// and its end.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "core/diag.hpp"
#include "platform/display.hpp"
#include "shell/gobj.hpp"
#include "shell/shell.hpp"
#include "shell/shell_window.hpp"
#include "shell/x11_window.hpp"

namespace cvl::shell {

namespace {

constexpr const char* kCommandHandler = "cvl";
constexpr const char* kShellHandler = "cvlShell";

void open_external(const std::string& uri) {
  GErrorOut err;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, err.out())) {
    diag("[shell] no se pudo abrir un enlace externo: " + err.message());
  }
}

}  // namespace

// C callbacks of a window and its view, routed to the Shell.
struct WindowCallbacks {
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
    bool ours = uri == origin || uri.starts_with(origin + "/");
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
};

Status Shell::create_window(const WindowDef& def, const WindowConfig* config) {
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
                   G_CALLBACK(WindowCallbacks::command_message), w.get());
  g_signal_connect(w->ucm.get(), "script-message-with-reply-received::cvlShell",
                   G_CALLBACK(WindowCallbacks::shell_message), w.get());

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
  // Sizes in the page's pixels become GTK units under the page's zoom (read from the display
  // once per window: it asks the X server).
  const bool min_size = config && (config->min_width > 0 || config->min_height > 0);
  const double zoom = (!def.unmanaged && !def.cover) || min_size ? page_zoom(win, platform::display_scale()) : 1.0;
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
    // Sizes are in the page's pixels. WebKit zooms a page by the desktop's resolution (Xft.dpi)
    // beyond GTK's own scale, so at 120 dpi a window of the asked size in GTK's units would
    // hold only four fifths of the page's layout: the window grows by that zoom instead.
    const int width = zoomed(def.width, zoom), height = zoomed(def.height, zoom);
    gtk_window_set_default_size(GTK_WINDOW(win), width, height);
    if (def.centre) {
      const GdkPoint p = logical_centre(win, *def.centre, width, height);
      gtk_window_move(GTK_WINDOW(win), p.x, p.y);
    } else if (def.x && def.y) {
      gtk_window_move(GTK_WINDOW(win), *def.x, *def.y);
    }
    if (!def.resizable) {
      // A non-resizable GTK window takes its content's natural size (a web view asks for more
      // than a small square); fixed bounds keep the asked size instead.
      gtk_window_set_resizable(GTK_WINDOW(win), TRUE);
      GdkGeometry fixed{};
      fixed.min_width = fixed.max_width = width;
      fixed.min_height = fixed.max_height = height;
      gtk_window_set_geometry_hints(GTK_WINDOW(win), nullptr, &fixed,
                                    static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    }
  }
  if (min_size) {
    GdkGeometry g{};
    g.min_width = zoomed(config->min_width, zoom);
    g.min_height = zoomed(config->min_height, zoom);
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

  g_signal_connect(w->view, "decide-policy", G_CALLBACK(WindowCallbacks::decide_policy), w.get());
  g_signal_connect(w->view, "load-changed", G_CALLBACK(WindowCallbacks::load_changed), w.get());
  g_signal_connect(w->view, "context-menu", G_CALLBACK(WindowCallbacks::context_menu), w.get());
  g_signal_connect(w->view, "create", G_CALLBACK(WindowCallbacks::create_view), w.get());
  g_signal_connect(w->view, "web-process-terminated",
                   G_CALLBACK(WindowCallbacks::web_process_terminated), w.get());
  g_signal_connect(win, "delete-event", G_CALLBACK(WindowCallbacks::delete_event), w.get());
  g_signal_connect(win, "destroy", G_CALLBACK(WindowCallbacks::destroy), w.get());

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

}  // namespace cvl::shell
