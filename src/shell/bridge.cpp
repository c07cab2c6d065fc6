// The command bridge: a page's command goes to the dispatcher and a facility call, once the
// window's permission set allows it, to its facility; either gets exactly one answer, whichever
// thread settles it. Body calls arrive on the application's scheme. Events go the other way, to
// the pages of our own origin.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/body_call.hpp"
#include "shell/gobj.hpp"
#include "shell/shell.hpp"
#include "shell/shell_window.hpp"

namespace cvl::shell {

namespace {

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

bool Shell::page_is_ours(Window& w) {
  const char* uri = webkit_web_view_get_uri(w.view);
  if (!uri) return false;
  std::string_view u(uri);
  return u.starts_with(config_.origin + "/") || u == config_.origin;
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

}  // namespace cvl::shell
