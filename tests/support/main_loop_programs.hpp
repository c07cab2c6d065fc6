#pragma once
// Other programs run by a test whose code under test lives on the GLib main loop (drags, D-Bus
// calls, spawned handlers): the loop keeps running while the test waits for them, and every wait
// has a deadline. Header-only: only tests that link GLib include it.
#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cvl::test {

// Runs the default main context until `done` holds or `limit` passes; answers whether it held.
inline bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return true;
}

namespace detail {
inline std::vector<gchar*> c_argv(const std::vector<std::string>& argv) {
  std::vector<gchar*> out;
  for (const auto& a : argv) out.push_back(const_cast<gchar*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}
}  // namespace detail

// Runs a program (looked up in PATH) to its end while the main loop runs; answers whether it
// exited with code 0 within `limit`.
inline bool run_pumping(const std::vector<std::string>& argv,
                        std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  auto args = detail::c_argv(argv);
  GPid pid = 0;
  if (!g_spawn_async(nullptr, args.data(), nullptr,
                     static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                     nullptr, &pid, nullptr)) {
    return false;
  }
  auto status = std::make_shared<std::optional<int>>();
  g_child_watch_add_full(
      G_PRIORITY_DEFAULT, pid,
      +[](GPid p, gint s, gpointer data) {
        **static_cast<std::shared_ptr<std::optional<int>>*>(data) = s;
        g_spawn_close_pid(p);
      },
      new std::shared_ptr<std::optional<int>>(status),
      +[](gpointer data) { delete static_cast<std::shared_ptr<std::optional<int>>*>(data); });
  return pump_until([&] { return status->has_value(); }, limit) && g_spawn_check_wait_status(**status, nullptr);
}

// A program left running beside the test (a drop target, a fake service) whose standard output
// is read line by line; stopped with SIGTERM when the object goes away.
class LineProgram {
 public:
  explicit LineProgram(const std::vector<std::string>& argv) {
    auto args = detail::c_argv(argv);
    if (g_spawn_async_with_pipes(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &pid_,
                                 nullptr, &out_, nullptr, nullptr)) {
      ::fcntl(out_, F_SETFL, O_NONBLOCK);
    }
  }
  ~LineProgram() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
    if (out_ >= 0) ::close(out_);
    if (pid_ > 0) g_spawn_close_pid(pid_);
  }
  LineProgram(const LineProgram&) = delete;
  LineProgram& operator=(const LineProgram&) = delete;

  // The first line starting with `prefix` not taken before, waiting up to `limit` with the main
  // loop running.
  std::optional<std::string> line(const std::string& prefix, std::chrono::milliseconds limit) {
    std::optional<std::string> found;
    pump_until([&] { return (found = take(prefix)).has_value(); }, limit);
    return found;
  }
  // Every line printed so far (and not taken).
  std::string rest() {
    read_available();
    return text_;
  }

 private:
  void read_available() {
    if (out_ < 0) return;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(out_, buf, sizeof buf)) > 0) text_.append(buf, static_cast<std::size_t>(n));
  }
  std::optional<std::string> take(const std::string& prefix) {
    read_available();
    std::size_t start = 0, nl;
    while ((nl = text_.find('\n', start)) != std::string::npos) {
      std::string l = text_.substr(start, nl - start);
      if (l.starts_with(prefix)) {
        text_.erase(start, nl - start + 1);
        return l;
      }
      start = nl + 1;
    }
    return std::nullopt;
  }

  GPid pid_ = -1;
  int out_ = -1;
  std::string text_;
};

}  // namespace cvl::test
