#pragma once
// The LAN service's managed state. Start-up registers it once, before any command can run
// (`states.manage<lan::LanState>()`); only the LAN commands use it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace cvl::lan {

namespace detail {
struct Hub;
}
struct LanTables;

struct LanState {
  LanState();
  // Ends every run of this state and cuts its threads off from the shell: a thread that is
  // still finishing afterwards sends no event. It does not wait for the threads.
  ~LanState();
  LanState(const LanState&) = delete;
  LanState& operator=(const LanState&) = delete;

  // Number of the newest run; every start and every stop adds 1. The service's threads hold
  // the counter too and end once it no longer equals the number their run captured.
  std::shared_ptr<std::atomic<std::uint64_t>> generation;
  // The service is running (or being started).
  std::atomic<bool> running{false};
  // What the threads of this state's runs share besides the counter: the way to the shell's
  // events and a count of the threads still alive.
  std::shared_ptr<detail::Hub> hub;
  // The tables and counters every run of this state shares (tables.hpp).
  std::shared_ptr<LanTables> tables;

  // Threads of this state's runs (discovery, accept, connections) that have not ended yet.
  int live_threads() const;
  // Waits until every thread of this state's runs has ended; answers whether they did.
  bool wait_threads_ended(std::chrono::milliseconds timeout) const;
};

}  // namespace cvl::lan
