#pragma once
// A stand-in for the desktop's screenshot portal on a private bus: it owns
// org.freedesktop.portal.Desktop, serves org.freedesktop.portal.Screenshot.Screenshot and the
// org.freedesktop.portal.Request objects it hands out, and answers each call as the test
// scripted it. It runs its own main loop on a thread of its own.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace cvl::test {

class FakePortal {
 public:
  enum class Answer {
    Image,      // Response 0 with the file's uri (the file written first when `bytes` is set)
    NoUri,      // Response 0 without a uri
    Cancel,     // Response 1
    Refuse,     // Response 2
    CallError,  // the Screenshot call itself fails with a D-Bus error
    Hold,       // no Response until answer_held() or a Close
  };
  struct Script {
    Answer answer = Answer::Refuse;
    std::filesystem::path file;
    std::vector<std::uint8_t> bytes;
  };
  struct Call {
    std::string sender;
    std::string parent_window;
    std::optional<bool> interactive;
    std::string token;
    std::string handle;
  };
  struct Close {
    std::string sender;
    std::string handle;
    bool from_owner = false;  // sent by the connection that made the request
  };

  static Result<std::unique_ptr<FakePortal>> start(const std::string& bus_address);
  ~FakePortal();
  FakePortal(const FakePortal&) = delete;
  FakePortal& operator=(const FakePortal&) = delete;

  // Answers for the next calls, in order; a call without a script is refused (Response 2).
  void push(Script s);
  // Answers a held request now.
  void answer_held(const std::string& handle, Script s);
  std::vector<Call> calls();
  std::vector<Close> closes();
  // "call <handle>" and "close <handle>" in the order they happened.
  std::vector<std::string> log();
  bool wait_for_calls(std::size_t n, int timeout_ms);

  struct Impl;

 private:
  explicit FakePortal(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace cvl::test
