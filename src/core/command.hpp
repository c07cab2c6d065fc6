#pragma once
// The command interface between the pages and the core: 81 names, each with its run mode, an
// argument reader with the exact refusal texts, and a reply that answers exactly once.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace cvl {

class Runtime;
class ShellApi;
class States;

enum class RunMode { Main, Task, Pool };

struct CommandInfo {
  std::string_view name;
  RunMode mode;
};

// The 81 commands in table order.
std::span<const CommandInfo> command_table();
// Exact, case-sensitive, byte-for-byte match; nullptr when the name is none of the 81.
const CommandInfo* find_command(std::string_view name);
// "Command {} not found"
std::string command_not_found_text(std::string_view name);

// Where a reply goes: the page's pending promise in the application, a recorder in tests.
class ReplySink {
 public:
  virtual ~ReplySink() = default;
  virtual void resolve(const Json& value) = 0;
  // The answer as compact JSON text, member order kept (records such as CaptureImage define
  // theirs). Sinks that hand text to the page override this; the default parses it back.
  virtual void resolve_text(const std::string& json_text) { resolve(Json::parse(json_text)); }
  virtual void reject(const std::string& message) = 0;
};

// Compact JSON text; invalid UTF-8 inside strings is replaced rather than thrown on.
std::string to_json_text(const Json& value);
std::string to_json_text(const OrderedJson& value);

// One-shot answer channel. Copies share the channel; only the first answer is delivered. A
// channel dropped without an answer rejects the call, so no page ever waits forever.
class Reply {
 public:
  explicit Reply(std::shared_ptr<ReplySink> sink);
  void ok(const Json& value = nullptr) const;
  // A record whose member order is part of its definition.
  void ok_record(const OrderedJson& value) const;
  void err(const std::string& message) const;
  template <class T>
  void settle(const Result<T>& r) const {
    if (!r) {
      err(r.error());
    } else if constexpr (std::is_void_v<T>) {
      ok(nullptr);
    } else if constexpr (std::is_same_v<T, OrderedJson>) {
      ok_record(*r);
    } else {
      ok(Json(*r));
    }
  }
  bool settled() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// A call's arguments. get<T>(key) for required keys, opt<T>(key) for optional ones (absent or
// null: no value). T is one of: std::string, bool, uint16_t, uint32_t, uint64_t, int64_t,
// double, std::vector<std::string>, std::map<std::string, std::string>, Json.
// Refusals read "invalid args `{key}` for command `{cmd}`: {why}".
class Args {
 public:
  Args(std::string command, Json value, bool bytes_payload = false);
  const std::string& command() const { return command_; }
  const Json& raw() const { return value_; }

  template <class T>
  Result<T> get(std::string_view key) const;
  template <class T>
  Result<std::optional<T>> opt(std::string_view key) const;

 private:
  Result<const Json*> lookup(std::string_view key, bool optional) const;
  template <class T>
  Result<T> convert(std::string_view key, const Json& v) const;
  std::string refuse(std::string_view key, const std::string& why) const;

  std::string command_;
  Json value_;
  bool bytes_payload_;
};

// What a handler reaches: the runtime, the shell, the managed states.
struct Ctx {
  Runtime& runtime;
  ShellApi& shell;
  States& states;
};

using Handler = std::function<void(Ctx&, Args&, Reply)>;
using ValueHandler = std::function<Result<Json>(Ctx&, Args&)>;
using RecordHandler = std::function<Result<OrderedJson>(Ctx&, Args&)>;

// "Esta función todavía no está disponible." — the answer of commands whose feature is not
// part of this build.
extern const std::string_view kNotAvailableText;

class Dispatcher {
 public:
  explicit Dispatcher(Ctx ctx);

  // Installs the handler of a known command (a broken name is a programming error).
  void on(std::string_view name, Handler handler);
  // A handler whose Result answers the call.
  void on_value(std::string_view name, ValueHandler handler);
  // A handler whose answer keeps its member order (OrderedJson).
  void on_record(std::string_view name, RecordHandler handler);

  // Hands the call to its handler in its run mode. Answers false (and leaves the reply
  // untouched) when the name is none of the 81; the caller then rejects with
  // command_not_found_text(name).
  bool dispatch(std::string_view name, Json args, Reply reply, bool bytes_payload = false);

  Ctx& ctx() { return ctx_; }

 private:
  void run(std::size_t index, Args& args, Reply& reply);
  Ctx ctx_;
  std::vector<Handler> handlers_;  // indexed like command_table()
};

}  // namespace cvl
