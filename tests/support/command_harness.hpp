#pragma once
// Runs commands through the real dispatcher without a display: a manual main loop, the real
// runtime, a FakeShell and fresh managed states. call() waits for the one reply.
#include <memory>
#include <optional>
#include <string>

#include "core/command.hpp"
#include "core/runtime.hpp"
#include "core/states.hpp"
#include "support/fake_shell.hpp"

namespace cvl::test {

struct Answer {
  bool recognised = true;
  bool ok = false;
  Json value;         // when ok
  std::string text;   // when ok: the JSON text as sent, member order kept
  std::string error;  // when not ok
  int replies = 0;    // how many answers reached the sink (must be 1)
};

class CommandHarness {
 public:
  CommandHarness();
  // Sends one call and runs the main loop until it is answered (or timeout_ms passes).
  Answer call(const std::string& name, Json args = Json::object(), int timeout_ms = 20000);
  ManualMainLoop loop;
  Runtime runtime{loop};
  FakeShell shell;
  States states;
  Dispatcher dispatcher{Ctx{runtime, shell, states}};
};

}  // namespace cvl::test
