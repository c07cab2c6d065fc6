/*
 * Looks up a command by name in a fixed table and runs its registered handler in the mode the
 * table gives. A command's table index also addresses its handler, so registration and dispatch
 * both go through index_of. Handlers should be registered before calls arrive, because the handler
 * list has no lock. Args turns the JSON input into typed values or an error text, and Reply,
 * shared by its copies, lets one answer through to the sink.
 */
#include "core/command.hpp"

#include <exception>
#include <limits>
#include <mutex>

#include "core/diag.hpp"
#include "core/runtime.hpp"

namespace cvl {
namespace {

using enum RunMode;

// A command's position here is also its slot in the dispatcher's handler list. The array size is
// written out and must follow the number of entries: too many do not compile, too few leave blank
// entries at the end. A new name must also fit the length limits in index_of, or it can't be
// found.
constexpr std::array<CommandInfo, 81> kCommands{{
    // Shell and command bridge
    {"quit_app", Main},
    {"restart_app", Main},
    {"screen_capture_allowed", Main},
    {"request_screen_capture", Main},
    {"open_screen_settings", Main},
    {"mas_set_login_item", Main},
    {"set_capture_delay", Main},
    {"set_has_unsaved", Main},
    {"set_hide_on_capture", Main},
    {"set_app_language", Task},
    {"set_native_theme", Task},
    {"set_dock_mode", Task},
    {"show_main_window", Task},
    {"bring_to_front", Task},
    {"sync_file_menu", Task},
    {"native_dialog", Pool},
    {"network_is_metered", Pool},
    {"mark_relaunch_hidden", Task},
    {"clear_relaunch_hidden", Task},
    // Screen capture and region selection
    {"copy_text", Main},
    {"list_monitors", Main},
    {"cursor_scale", Main},
    {"frontmost_app", Main},
    {"get_pending_capture", Main},
    {"finish_region", Main},
    {"finish_region_coords", Main},
    {"cancel_region", Main},
    {"region_in_progress", Main},
    {"capture_monitor", Pool},
    {"capture_primary", Pool},
    {"capture_current", Pool},
    {"capture_window", Pool},
    {"open_region_overlay", Pool},
    {"capture_region_at", Pool},
    {"crop_image", Pool},
    {"copy_image", Pool},
    {"open_countdown", Task},
    {"close_countdown", Task},
    // Files and saving
    {"grant_access", Main},
    {"bookmark_moves", Main},
    {"default_cloud_folder", Main},
    {"load_image_file", Pool},
    {"load_image_thumb", Pool},
    {"rename_file", Pool},
    {"save_image", Pool},
    {"save_binary", Pool},
    {"unique_path", Pool},
    {"next_indexed_path", Pool},
    {"release_indexed_path", Pool},
    {"remove_file", Pool},
    {"backup_file", Pool},
    {"path_exists", Pool},
    {"existing_paths", Pool},
    // History and recovery
    {"history_put", Pool},
    {"history_list", Pool},
    {"history_image", Pool},
    {"history_remove", Task},
    {"history_clear", Task},
    {"recovery_put", Pool},
    {"recovery_list", Pool},
    {"recovery_remove", Task},
    {"recovery_clear", Task},
    // Text recognition and image description
    {"native_ocr_engine", Main},
    {"native_ocr", Pool},
    {"ollama_describe", Task},
    {"ollama_status", Task},
    // Automation flows
    {"save_text", Pool},
    {"save_flow_image", Pool},
    {"append_text", Pool},
    {"flow_http_request", Task},
    {"send_webhook", Task},
    // LAN sharing
    {"lan_stop", Main},
    {"lan_default_name", Main},
    {"lan_set_pending", Main},
    {"lan_settle", Main},
    {"lan_start", Pool},
    {"lan_send", Pool},
    // Agent server
    {"mcp_set_enabled", Main},
    {"mcp_set_tools", Main},
    {"mcp_action_result", Main},
    {"mcp_running", Main},
}};

std::optional<std::size_t> index_of(std::string_view name) {
  // Names have 8 to 22 bytes: other lengths need no comparison, and nothing is allocated.
  if (name.size() < 8 || name.size() > 22) return std::nullopt;
  // A linear scan in which the length test rejects most candidates cheaply. If a name were listed
  // twice, the first entry would win.
  for (std::size_t i = 0; i < kCommands.size(); ++i) {
    if (kCommands[i].name.size() == name.size() && kCommands[i].name == name) return i;
  }
  return std::nullopt;
}

// The reader's description of what a value is, for mismatch texts.
std::string describe(const Json& v) {
  // Scalars are shown with their value, containers only by kind, so a large array or object does
  // not end up in an error text.
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case Json::value_t::string: return "string " + v.dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

// The string "5" where a u16 is wanted gives: invalid type: string "5", expected u16.
std::string invalid_type(const Json& v, std::string_view expected) {
  return "invalid type: " + describe(v) + ", expected " + std::string(expected);
}

// Separates two failures: an integer outside the range of U is an invalid value, anything that is
// not an integer is an invalid type. For u16, 65535 passes, 65536 is an invalid value and 3.0 an
// invalid type, as floats are not converted.
template <class U>
Result<U> read_unsigned(const Json& v, std::string_view kind) {
  if (v.is_number_unsigned()) {
    auto x = v.get<std::uint64_t>();
    if (x > std::numeric_limits<U>::max()) {
      return fail("invalid value: integer `" + v.dump() + "`, expected " + std::string(kind));
    }
    return static_cast<U>(x);
  }
  if (v.is_number_integer()) {
    auto x = v.get<std::int64_t>();
    // The sign needs its own test: cast to 64 unsigned bits, -1 becomes the largest value and
    // would pass when U is uint64_t.
    if (x < 0 || static_cast<std::uint64_t>(x) > std::numeric_limits<U>::max()) {
      return fail("invalid value: integer `" + v.dump() + "`, expected " + std::string(kind));
    }
    return static_cast<U>(x);
  }
  return fail(invalid_type(v, kind));
}

}  // namespace

const std::string_view kNotAvailableText = "Esta función todavía no está disponible.";

std::span<const CommandInfo> command_table() { return kCommands; }

// Null for an unknown name. Otherwise the pointer leads into the static table, so it stays valid
// and is not the caller's to free.
const CommandInfo* find_command(std::string_view name) {
  auto i = index_of(name);
  return i ? &kCommands[*i] : nullptr;
}

std::string command_not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

// ---- Reply ----------------------------------------------------------------------------------

struct Reply::State {
  explicit State(std::shared_ptr<ReplySink> s) : sink(std::move(s)) {}
  // Runs when the last copy of the Reply is gone. A handler that drops its reply, or a task
  // discarded before it runs, therefore still rejects the call instead of leaving the caller
  // waiting.
  ~State() {
    if (!answered.exchange(true) && sink) {
      sink->reject("el comando terminó sin respuesta");
    }
  }
  // May be null, in which case an answer is still marked as given but goes nowhere.
  std::shared_ptr<ReplySink> sink;
  // Claimed with exchange, so when several threads answer at once exactly one sees false and goes
  // on to the sink.
  std::atomic<bool> answered{false};
};

Reply::Reply(std::shared_ptr<ReplySink> sink) : state_(std::make_shared<State>(std::move(sink))) {}

// Compact output with non-ASCII characters left as they are. The replace handler puts U+FFFD in
// place of invalid UTF-8, where the library's default would throw.
std::string to_json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string to_json_text(const OrderedJson& value) {
  return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

// The answer is claimed before anything is serialised or sent, so a second one costs only a log
// line and can't reach the sink.
void Reply::ok(const Json& value) const {
  if (state_->answered.exchange(true)) {
    diag("[dispatch] respuesta duplicada descartada");
    return;
  }
  if (state_->sink) state_->sink->resolve_text(to_json_text(value));
}

// Follows the same claim as ok, but takes OrderedJson, whose members keep the order in which they
// were added.
void Reply::ok_record(const OrderedJson& value) const {
  if (state_->answered.exchange(true)) {
    diag("[dispatch] respuesta duplicada descartada");
    return;
  }
  if (state_->sink) state_->sink->resolve_text(to_json_text(value));
}

// Shares its flag with ok and ok_record: whichever comes first wins, so an error after a success
// is dropped.
void Reply::err(const std::string& message) const {
  if (state_->answered.exchange(true)) {
    diag("[dispatch] respuesta duplicada descartada");
    return;
  }
  if (state_->sink) state_->sink->reject(message);
}

// Only a snapshot: another holder of the reply may answer right after this returns false. The
// answering methods make their own atomic check, so correctness does not rest on this one.
bool Reply::settled() const { return state_->answered.load(); }

// ---- Args -----------------------------------------------------------------------------------

Args::Args(std::string command, Json value, bool bytes_payload)
    : command_(std::move(command)), value_(std::move(value)), bytes_payload_(bytes_payload) {}

// Both lookup and convert pass their errors through here, so each text names the key and the
// command ahead of the reason.
std::string Args::refuse(std::string_view key, const std::string& why) const {
  return "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + why;
}

// Yields a pointer into value_, valid while this Args lives, or a null pointer when an optional
// key is absent or holds JSON null. For a required key JSON null counts as present and is handed
// on, leaving convert to refuse it or, for Json, to accept it.
Result<const Json*> Args::lookup(std::string_view key, bool optional) const {
  // Comes before the optional check, so with a bytes payload even an optional key is an error.
  if (bytes_payload_) {
    return fail(refuse(key, "command " + command_ + " expected a value for key " +
                                std::string(key) + " but the IPC call used a bytes payload"));
  }
  const Json* found = nullptr;
  // A value that is not an object simply has no keys: optional ones are absent and required ones
  // are reported missing.
  if (value_.is_object()) {
    auto it = value_.find(key);
    if (it != value_.end()) found = &*it;
  }
  if (found == nullptr) {
    if (optional) return nullptr;
    return fail(refuse(key, "command " + command_ + " missing required key " + std::string(key)));
  }
  if (optional && found->is_null()) return nullptr;
  return found;
}

// The branch is chosen at compile time from T. Kinds are not coerced into each other: the string
// "1" is no number and the number 1 is no boolean.
template <class T>
Result<T> Args::convert(std::string_view key, const Json& v) const {
  // Adds the key and command to a bare error text and lets a success through unchanged.
  auto wrap = [&](Result<T> r) -> Result<T> {
    if (!r) return fail(refuse(key, r.error()));
    return r;
  };
  if constexpr (std::is_same_v<T, std::string>) {
    if (!v.is_string()) return wrap(fail(invalid_type(v, "a string")));
    return v.get<std::string>();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_boolean()) return wrap(fail(invalid_type(v, "a boolean")));
    return v.get<bool>();
  } else if constexpr (std::is_same_v<T, std::uint16_t>) {
    return wrap(read_unsigned<std::uint16_t>(v, "u16"));
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    return wrap(read_unsigned<std::uint32_t>(v, "u32"));
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    return wrap(read_unsigned<std::uint64_t>(v, "u64"));
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
      auto x = v.get<std::uint64_t>();
      if (x > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return wrap(fail("invalid value: integer `" + v.dump() + "`, expected i64"));
      }
      return static_cast<std::int64_t>(x);
    }
    return wrap(fail(invalid_type(v, "i64")));
  } else if constexpr (std::is_same_v<T, double>) {
    // Integers are accepted here as well; beyond 2^53 they may be rounded to the nearest double.
    if (!v.is_number()) return wrap(fail(invalid_type(v, "f64")));
    return v.get<double>();
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    if (!v.is_array()) return wrap(fail(invalid_type(v, "a sequence")));
    std::vector<std::string> out;
    out.reserve(v.size());
    for (const auto& e : v) {
      // One element of the wrong kind refuses the whole list. The message describes that element
      // but not its position; the map branch below treats its values likewise.
      if (!e.is_string()) return wrap(fail(invalid_type(e, "a string")));
      out.push_back(e.get<std::string>());
    }
    return out;
  } else if constexpr (std::is_same_v<T, std::map<std::string, std::string>>) {
    if (!v.is_object()) return wrap(fail(invalid_type(v, "a map")));
    std::map<std::string, std::string> out;
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (!it.value().is_string()) return wrap(fail(invalid_type(it.value(), "a string")));
      out.emplace(it.key(), it.value().get<std::string>());
    }
    return out;
  } else if constexpr (std::is_same_v<T, Json>) {
    return v;
  } else {
    // The condition depends on T so that it fires only when an unsupported type is instantiated; a
    // plain false could be rejected even with no such use.
    static_assert(sizeof(T) == 0, "unsupported argument kind");
  }
}

template <class T>
Result<T> Args::get(std::string_view key) const {
  const Json* v = CVL_TRY(lookup(key, false));
  // The dereference relies on lookup returning a null pointer only when its optional flag is set.
  return convert<T>(key, *v);
}

template <class T>
Result<std::optional<T>> Args::opt(std::string_view key) const {
  const Json* v = CVL_TRY(lookup(key, true));
  // Absent and null both become an empty optional. A value that is present but of the wrong kind
  // still fails below, so a caller's default can't hide a bad argument.
  if (v == nullptr) return std::optional<T>{};
  T value = CVL_TRY(convert<T>(key, *v));
  return std::optional<T>(std::move(value));
}

// The bodies of get and opt are in this source file, so each type that other sources use must be
// instantiated here; leaving one out shows up as a link error.
#define CVL_ARG_KIND(T)                                                         \
  template Result<T> Args::get<T>(std::string_view) const;                      \
  template Result<std::optional<T>> Args::opt<T>(std::string_view) const;
CVL_ARG_KIND(std::string)
CVL_ARG_KIND(bool)
CVL_ARG_KIND(std::uint16_t)
CVL_ARG_KIND(std::uint32_t)
CVL_ARG_KIND(std::uint64_t)
CVL_ARG_KIND(std::int64_t)
CVL_ARG_KIND(double)
using StringList = std::vector<std::string>;
using StringMap = std::map<std::string, std::string>;
// The map needs its alias because the preprocessor would take the comma between its template
// arguments as separating two macro arguments.
CVL_ARG_KIND(StringList)
CVL_ARG_KIND(StringMap)
CVL_ARG_KIND(Json)
#undef CVL_ARG_KIND

// ---- Dispatcher -----------------------------------------------------------------------------

Dispatcher::Dispatcher(Ctx ctx) : ctx_(ctx), handlers_(kCommands.size()) {}

// An unknown name is treated as a programming error and goes to fatal, not back to the caller.
// Registering a name again replaces its earlier handler.
void Dispatcher::on(std::string_view name, Handler handler) {
  auto i = index_of(name);
  if (!i) fatal("[dispatch] comando desconocido registrado: " + std::string(name));
  handlers_[*i] = std::move(handler);
}

// Adapts a handler that returns its result, so the answer is given as soon as it returns. A
// handler registered through on receives the Reply itself and may keep a copy to answer later.
void Dispatcher::on_value(std::string_view name, ValueHandler handler) {
  on(name, [h = std::move(handler)](Ctx& ctx, Args& args, Reply reply) {
    reply.settle(h(ctx, args));
  });
}

void Dispatcher::on_record(std::string_view name, RecordHandler handler) {
  on(name, [h = std::move(handler)](Ctx& ctx, Args& args, Reply reply) {
    reply.settle(h(ctx, args));
  });
}

void Dispatcher::run(std::size_t index, Args& args, Reply& reply) {
  // The one catch point of the command boundary: nothing unwinds into the shell.
  try {
    // A command can be in the table with no handler registered. It then gets a readable error,
    // where calling the empty function would throw.
    if (!handlers_[index]) {
      reply.err(std::string(kNotAvailableText));
      return;
    }
    handlers_[index](ctx_, args, reply);
  } catch (const std::exception& e) {
    // If the handler had already answered before throwing, the exception is swallowed here. The
    // catch covers only the handler's own call, not work it started on other threads.
    if (!reply.settled()) reply.err(std::string("error interno: ") + e.what());
  } catch (...) {
    if (!reply.settled()) reply.err("error interno");
  }
}

// True means the command was found, not that it succeeded. On false nothing has been answered, so
// a caller that wants to send its own text must keep a copy of the reply; once the last copy goes,
// the reply rejects by itself.
bool Dispatcher::dispatch(std::string_view name, Json args, Reply reply, bool bytes_payload) {
  auto i = index_of(name);
  if (!i) return false;
  const auto& info = kCommands[*i];
  // Shared ownership keeps the arguments alive after dispatch returns, since Task and Pool
  // handlers may run later.
  auto call = std::make_shared<Args>(std::string(info.name), std::move(args), bytes_payload);
  switch (info.mode) {
    case RunMode::Main:
      // Runs at once on the calling thread. There is no switch to the main thread here, so the
      // caller has to be on it already.
      run(*i, *call, reply);
      break;
    case RunMode::Task:
      // The closure holds a bare this, so the dispatcher must outlive the tasks it has queued,
      // here and in the pool case. The index and reply are copied, as the locals are gone by then.
      ctx_.runtime.spawn([this, idx = *i, call, reply]() mutable { run(idx, *call, reply); });
      break;
    case RunMode::Pool:
      ctx_.runtime.spawn_blocking(
          [this, idx = *i, call, reply]() mutable { run(idx, *call, reply); });
      break;
  }
  return true;
}

}  // namespace cvl
