// One instance of the LAN service in a process of its own, for tests that need two of them in
// two network namespaces. Reads one JSON call per line on stdin ({"call":name,"args":{...}},
// or {"quit":true}); writes one JSON object per line on stdout: {"answer":{ok,value,error}}
// for each call and {"event":{name,payload}} for each event the service sent.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "lan/commands.hpp"
#include "lan/lan_state.hpp"
#include "support/command_harness.hpp"

int main() {
  using namespace cvl;
  test::CommandHarness h;
  auto& state = h.states.manage<lan::LanState>();
  lan::register_commands(h.dispatcher);

  std::size_t printed = 0;
  auto out = [](const Json& j) {
    std::string line = j.dump() + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  };
  auto flush_events = [&] {
    auto events = h.shell.events();
    for (; printed < events.size(); ++printed) {
      out({{"event", {{"name", events[printed].name}, {"payload", events[printed].payload}}}});
    }
  };

  std::string pending;
  bool open = true;
  while (open) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int n = ::poll(&p, 1, 50);
    flush_events();
    if (n <= 0) continue;
    char buf[65536];
    ssize_t got = ::read(STDIN_FILENO, buf, sizeof buf);
    if (got <= 0) break;
    pending.append(buf, static_cast<std::size_t>(got));
    for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n')) {
      Json msg = Json::parse(pending.substr(0, nl), nullptr, false);
      pending.erase(0, nl + 1);
      if (msg.is_discarded() || msg.contains("quit")) {
        open = false;
        break;
      }
      auto a = h.call(msg.value("call", ""), msg.value("args", Json::object()), 60000);
      flush_events();
      out({{"answer", {{"ok", a.ok}, {"value", a.value}, {"error", a.error}}}});
    }
  }
  h.call("lan_stop");
  state.wait_threads_ended(std::chrono::seconds(5));
  flush_events();
  return 0;
}
