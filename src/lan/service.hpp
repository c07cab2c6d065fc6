#pragma once
// The running service: what its threads share, its thread bodies and the sender.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "core/diag.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "lan/net.hpp"

namespace cvl {
class ShellApi;
}

namespace cvl::lan {

namespace detail {

// Shared by a LanState and the threads of its runs.
struct Hub {
  // Sends an event to every window; once the state is gone the event is dropped.
  Status emit(std::string_view event, const Json& payload);
  void attach(ShellApi* shell);
  // Stops further events and waits (bounded) for those being sent right now.
  void detach(std::chrono::milliseconds wait);

  std::atomic<int> threads{0};

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  ShellApi* shell_ = nullptr;
  int sending_ = 0;
};

// Counts a thread of a run as alive for as long as it exists.
class ThreadToken {
 public:
  explicit ThreadToken(std::shared_ptr<Hub> hub) : hub_(std::move(hub)) { ++hub_->threads; }
  ~ThreadToken() { --hub_->threads; }
  ThreadToken(const ThreadToken&) = delete;
  ThreadToken& operator=(const ThreadToken&) = delete;

 private:
  std::shared_ptr<Hub> hub_;
};

}  // namespace detail

// What every thread of one run holds.
struct LanTables;

struct Run {
  std::shared_ptr<detail::Hub> hub;
  std::shared_ptr<std::atomic<std::uint64_t>> generation;
  std::shared_ptr<LanTables> tables;
  std::uint64_t number = 0;
  bool current() const { return generation->load() == number; }
};

// Starts a plain detached thread counted in the run's hub; answers the I/O error text when the
// system cannot start it (the body is then dropped, closing what it owns).
template <class F>
Status spawn_run_thread(const Run& run, F&& body) {
  ++run.hub->threads;
  try {
    std::thread([hub = run.hub, body = std::forward<F>(body)]() mutable {
      struct Done {
        std::shared_ptr<detail::Hub> hub;
        ~Done() { --hub->threads; }
      } done{hub};
      try {
        body();
      } catch (const std::exception& e) {
        diag(std::string("[lan] un hilo del servicio terminó con un error: ") + e.what());
      }
    }).detach();
  } catch (const std::system_error& e) {
    --run.hub->threads;
    return fail(os_error_text(e.code().value()));
  }
  return ok();
}

struct LanSockets {
  Fd udp;
  Fd tcp;
};
// Binds UDP and TCP on 0.0.0.0:port (10 attempts each, 120 ms apart).
Result<LanSockets> open_lan_sockets(std::uint16_t port);

// Thread bodies. Each ends once its run is stale and closes its socket.
void lan_discovery_loop(Run run, std::string instance_id, std::string device_name, Fd udp,
                        std::uint16_t port);
void lan_accept_loop(Run run, Fd listener);

enum class LanErrorKind { Silent = 0, NotImage = 1, Busy = 2, Late = 3, Failed = 4 };
std::string_view kind_name(LanErrorKind kind);
void report_lan_error(const Run& run, const std::string& host, LanErrorKind kind,
                      const std::string& error);

// Reads exactly n bytes before the deadline while the run is current.
Result<std::vector<std::uint8_t>> read_exact_until(int fd, std::size_t n,
                                                   std::chrono::steady_clock::time_point deadline,
                                                   const Run& run);

// The sender.
struct SendRequest {
  std::string name;
  std::string host;
  std::uint16_t port = 49737;
  std::string filename;
  std::string data_url;
};
Status lan_send_blocking(const SendRequest& req);
Status read_lan_reply(int fd);

}  // namespace cvl::lan
