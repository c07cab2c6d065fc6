// The LAN commands and the managed state's lifetime.
#include <cstdlib>
#include <thread>

#include "core/command.hpp"
#include "core/identity.hpp"
#include "core/states.hpp"
#include "lan/commands.hpp"
#include "lan/lan_state.hpp"
#include "lan/protocol.hpp"
#include "lan/service.hpp"
#include "lan/tables.hpp"
#include "lan/text.hpp"

namespace cvl::lan {

// The three parts are shared pointers because the threads of a run hold copies and may outlive
// this object.
LanState::LanState()
    : generation(std::make_shared<std::atomic<std::uint64_t>>(0)),
      hub(std::make_shared<detail::Hub>()),
      tables(std::make_shared<LanTables>()) {}

// The counter moves before the hub is detached, so threads are already told to end when their way
// to the shell is cut.
LanState::~LanState() {
  running.store(false);
  generation->fetch_add(1);
  hub->detach(std::chrono::milliseconds(2000));
}

int LanState::live_threads() const { return hub->threads.load(); }

// Polls every 10 ms and stops nothing itself: without an earlier stop, running threads keep it
// waiting until the timeout. The count is read before the clock, so a zero timeout still answers
// true when no thread is left.
bool LanState::wait_threads_ended(std::chrono::milliseconds timeout) const {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (hub->threads.load() != 0) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

namespace {

// The first variable that is set and valid UTF-8 decides, and its trimmed value is used; a blank
// one gives the fixed name.
std::string default_device_name() {
  const char* value = nullptr;
  for (const char* var : {"USER", "USERNAME"}) {
    const char* v = std::getenv(var);
    if (v && is_valid_utf8(v)) {
      value = v;
      break;
    }
  }
  std::string name = value ? trim_white_space(value) : std::string();
  return name.empty() ? std::string("Mi equipo") : name;
}

Status start_service(Ctx& ctx, LanState& state, const std::string& name_arg) {
  // The exchange lets just one of several simultaneous starts go on.
  if (state.running.exchange(true)) return ok();  // the current run goes on unchanged

  std::string device_name = trim_white_space(name_arg);
  if (device_name.empty()) device_name = std::string(kDefaultPeerName);
  // fetch_add returns the old value, hence the + 1: with the counter at 4 this run is number 5,
  // and it stays current until a stop or a later start moves the counter on.
  std::uint64_t number = state.generation->fetch_add(1) + 1;
  std::string instance_id = make_instance_id();
  std::uint16_t port = lan_port_for(kIdentifier);

  auto sockets = open_lan_sockets(port);
  if (!sockets) {
    // Cleared on each failure path, or later starts would return ok without any service.
    state.running.store(false);
    return fail(sockets.error());
  }
  // Attached before the first thread is spawned, since discovery emits peer events through the
  // hub.
  state.hub->attach(&ctx.shell);
  Run run{state.hub, state.generation, state.tables, number};

  // The thread gets its own copy of the run and takes over the UDP socket; the lambda is mutable
  // so that its captures can be moved on into the loop.
  auto discovery = spawn_run_thread(
      run, [run, instance_id, device_name, udp = std::move(sockets->udp), port]() mutable {
        lan_discovery_loop(run, std::move(instance_id), std::move(device_name), std::move(udp), port);
      });
  if (!discovery) {
    state.running.store(false);
    return fail(discovery.error());
  }
  auto accept = spawn_run_thread(run, [run, tcp = std::move(sockets->tcp)]() mutable {
    lan_accept_loop(run, std::move(tcp));
  });
  if (!accept) {
    // Without its accept thread the run is no service: end the discovery thread too.
    state.generation->fetch_add(1);
    state.running.store(false);
    return fail(accept.error());
  }
  return ok();
}

}  // namespace

// Handlers look up the managed state on each call instead of keeping a reference, and answer null
// when there is nothing to report.
void register_commands(Dispatcher& d) {
  d.on_value("lan_start", [](Ctx& ctx, Args& a) -> Result<Json> {
    auto& state = ctx.states.get<LanState>();
    auto name = CVL_TRY(a.get<std::string>("name"));
    CVL_TRY_VOID(start_service(ctx, state, name));
    return Json(nullptr);
  });
  d.on_value("lan_stop", [](Ctx& ctx, Args&) -> Result<Json> {
    auto& state = ctx.states.get<LanState>();
    // Does not wait for the threads: they notice the new number on their next check, which for
    // discovery can take one receive timeout. Stopping an already stopped service only advances
    // the counter.
    state.running.exchange(false);
    state.generation->fetch_add(1);
    return Json(nullptr);
  });
  d.on_value("lan_default_name", [](Ctx&, Args&) -> Result<Json> {
    return Json(default_device_name());
  });
  d.on_value("lan_set_pending", [](Ctx& ctx, Args& a) -> Result<Json> {
    auto n = CVL_TRY(a.get<std::uint64_t>("n"));
    // Replaces the count; nothing is added to the previous value.
    ctx.states.get<LanState>().tables->pending_count.exchange(static_cast<std::size_t>(n));
    return Json(nullptr);
  });
  d.on_value("lan_settle", [](Ctx& ctx, Args& a) -> Result<Json> {
    auto id = CVL_TRY(a.get<std::uint64_t>("reservationId"));
    ctx.states.get<LanState>().tables->release_pending_slot(id);
    return Json(nullptr);
  });
  // Uses no managed state, so sending does not depend on lan_start. The send runs inside the
  // handler, and the command answers only when it has returned.
  d.on_value("lan_send", [](Ctx&, Args& a) -> Result<Json> {
    SendRequest req;
    req.name = CVL_TRY(a.get<std::string>("name"));
    req.host = CVL_TRY(a.get<std::string>("host"));
    auto port = CVL_TRY(a.opt<std::uint16_t>("port"));
    req.port = port.value_or(kDefaultLanPort);
    req.filename = CVL_TRY(a.get<std::string>("filename"));
    req.data_url = CVL_TRY(a.get<std::string>("dataUrl"));
    CVL_TRY_VOID(lan_send_blocking(req));
    return Json(nullptr);
  });
}

}  // namespace cvl::lan
