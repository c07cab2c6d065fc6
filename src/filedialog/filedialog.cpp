/*
 * Turns a page's dialog request into a native GTK file chooser and hands the choice back as JSON.
 * The arguments are first checked and copied into a Request, so a bad one is answered with an
 * error before a dialog exists. The chooser is then set up from that Request and shown without
 * blocking; the callback travels with it on the heap until the response signal answers and frees
 * both. The facility itself keeps just a map from window label to GTK window, used to find the
 * parent.
 */
#include "filedialog/filedialog.hpp"

#include <gtk/gtk.h>

#include <cctype>
#include <filesystem>
#include <map>

namespace cvl::filedialog {
namespace {

// An absent key and an explicit null both give the empty string, so callers can't tell them apart;
// any other kind that isn't text is an error naming the key.
Result<std::string> text_arg(const Json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return std::string();
  if (!it->is_string()) return fail(std::string("argumento inválido: ") + key);
  return it->get<std::string>();
}

Result<bool> bool_arg(const Json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return false;
  if (!it->is_boolean()) return fail(std::string("argumento inválido: ") + key);
  return it->get<bool>();
}

// What has to outlive show() until the user answers. The response handler takes ownership of it
// and frees it when it returns.
struct Pending {
  Request request;
  shell::FacilityDone done;
};

class DialogFacility final : public shell::Facility {
 public:
  bool handles(std::string_view op) const override {
    return op == "dialog.open" || op == "dialog.save";
  }

  void call(const std::string& label, const std::string& op, const Json& args,
            shell::FacilityDone done) override {
    // Arguments that aren't an object are read as an empty one, so every option takes its default
    // instead of failing.
    auto req = parse_request(op == "dialog.save", args.is_object() ? args : Json::object());
    if (!req) {
      done(fail(req.error()));
      return;
    }
    // A label with no registered window leaves the parent null, and the dialog opens without one.
    GtkWindow* parent = nullptr;
    if (auto it = windows_.find(label); it != windows_.end()) parent = it->second;
    show(parent, std::move(*req), std::move(done));
  }

  void window_created(const std::string& label, void* gtk_window, void*) override {
    windows_[label] = static_cast<GtkWindow*>(gtk_window);
  }
  void window_destroyed(const std::string& label) override { windows_.erase(label); }

 private:
  static void show(GtkWindow* parent, Request req, shell::FacilityDone done) {
    // Save wins over directory when both are set, and the default title below follows the same
    // order.
    const GtkFileChooserAction action =
        req.save ? GTK_FILE_CHOOSER_ACTION_SAVE
                 : (req.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN);
    std::string title = req.title;
    if (title.empty()) title = req.save ? "Guardar" : (req.directory ? "Elegir carpeta" : "Abrir");
    // A native chooser follows the desktop (portal where there is one); it is modal to the
    // calling window and answers through its response signal, so the main loop keeps running.
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(title.c_str(), parent, action, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_file_chooser_set_select_multiple(chooser, req.multiple && !req.save);
    if (req.save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!req.default_path.empty()) {
      std::filesystem::path p(req.default_path);
      // With an error code, is_directory answers false for a path that can't be examined instead
      // of throwing, so a bad default path merely leaves the chooser where it would start anyway.
      std::error_code ec;
      if (std::filesystem::is_directory(p, ec)) {
        gtk_file_chooser_set_current_folder(chooser, p.c_str());
      } else if (req.save) {
        // For a save, "/home/u/shot.png" opens /home/u, if that folder exists, and proposes
        // "shot.png"; a bare "shot.png" sets the name alone. When opening, just the parent folder
        // is used and the file name is dropped.
        if (p.has_parent_path() && std::filesystem::is_directory(p.parent_path(), ec)) {
          gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
        }
        gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
      } else if (p.has_parent_path() && std::filesystem::is_directory(p.parent_path(), ec)) {
        gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
      }
    }
    for (const auto& f : req.filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.name.c_str());
      for (const auto& ext : f.extensions) {
        gtk_file_filter_add_pattern(filter, ext == "*" ? "*" : case_insensitive_glob(ext).c_str());
      }
      gtk_file_chooser_add_filter(chooser, filter);  // the chooser takes the reference
    }
    // The request is moved away here, so every setting read from req has to be applied above this
    // line.
    auto* state = new Pending{std::move(req), std::move(done)};
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                       std::unique_ptr<Pending> p(static_cast<Pending*>(data));
                       Json answer = nullptr;
                       if (response == GTK_RESPONSE_ACCEPT) {
                         GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
                         Json list = Json::array();
                         for (GSList* it = files; it; it = it->next) {
                           list.push_back(std::string(static_cast<char*>(it->data)));
                         }
                         g_slist_free_full(files, g_free);
                         // The shape follows the request, not the number chosen: with multiple
                         // set, one file still comes as an array of one. Otherwise the first path
                         // is sent as plain text. A cancel, or an accept with no file name, leaves
                         // the answer null.
                         if (p->request.multiple && !p->request.save) {
                           answer = std::move(list);
                         } else if (!list.empty()) {
                           answer = list[0];
                         }
                       }
                       p->done(std::move(answer));
                       // A native chooser belongs to whoever created it, so this drops the
                       // reference taken at its creation, once the answer has been given.
                       g_object_unref(d);
                     }),
                     state);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  }

  std::map<std::string, GtkWindow*> windows_;
};

}  // namespace

// Letters become a pair in brackets and other characters stay as they are, so "mp4" gives
// "*.[mM][pP]4". The cast to unsigned char is needed because isalpha is undefined for negative
// values, which bytes above 127 can have as plain char.
std::string case_insensitive_glob(const std::string& extension) {
  std::string out = "*.";
  for (char c : extension) {
    auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      out += '[';
      out += static_cast<char>(std::tolower(u));
      out += static_cast<char>(std::toupper(u));
      out += ']';
    } else if (c == '[' || c == ']' || c == '*' || c == '?') {
      out += '[';
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

// Stops at the first wrong argument, so a caller gets either a complete Request or an error, never
// a partly filled one. Unknown keys are ignored.
Result<Request> parse_request(bool save, const Json& args) {
  Request r;
  r.save = save;
  r.directory = CVL_TRY(bool_arg(args, "directory"));
  r.multiple = CVL_TRY(bool_arg(args, "multiple"));
  r.title = CVL_TRY(text_arg(args, "title"));
  r.default_path = CVL_TRY(text_arg(args, "defaultPath"));
  if (auto it = args.find("filters"); it != args.end() && !it->is_null()) {
    if (!it->is_array()) return fail("argumento inválido: filters");
    for (const auto& f : *it) {
      if (!f.is_object()) return fail("argumento inválido: filters");
      Filter filter;
      filter.name = CVL_TRY(text_arg(f, "name"));
      auto exts = f.find("extensions");
      // Unlike the filter's name, which may be missing, the extensions list is required; it may be
      // empty.
      if (exts == f.end() || !exts->is_array()) return fail("argumento inválido: filters");
      for (const auto& e : *exts) {
        if (!e.is_string()) return fail("argumento inválido: filters");
        filter.extensions.push_back(e.get<std::string>());
      }
      r.filters.push_back(std::move(filter));
    }
  }
  return r;
}

std::shared_ptr<shell::Facility> make_file_dialog_facility() {
  return std::make_shared<DialogFacility>();
}

}  // namespace cvl::filedialog
