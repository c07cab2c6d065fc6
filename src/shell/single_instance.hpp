#pragma once
// One running instance per user: an exclusive lock file and a Unix socket in a private folder of
// $XDG_RUNTIME_DIR named from the application identifier. A later launch hands its working
// directory and arguments to the running instance over the socket and exits; both ends accept
// only a peer of the same user (SO_PEERCRED).
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/result.hpp"

namespace cvl::shell {

struct Handover {
  std::vector<std::string> args;  // program path first
  std::string cwd;
};

class SingleInstance {
 public:
  // `on_handover` runs on the accept thread; the shell posts it to the main loop.
  SingleInstance(std::string identifier, std::function<void(Handover)> on_handover);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  enum class Outcome { Primary, HandedOver, NotReached };
  // Takes the mark and opens the hand-over channel (Primary), or hands `mine` to the running
  // instance: looks for its channel for about `find_ms`, waits at most `ack_ms` for the answer.
  Result<Outcome> acquire(const Handover& mine, int find_ms = 1000, int ack_ms = 10000);

  // Gives up the mark and closes the channel (before a restart starts the next process).
  void release();

  // The private folder that holds the lock and the socket.
  static Result<std::filesystem::path> folder(const std::string& identifier);

 private:
  void accept_loop();
  std::string identifier_;
  std::function<void(Handover)> on_handover_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  std::filesystem::path socket_path_;
  std::thread acceptor_;
  std::atomic<bool> stopping_{false};
};

// Message format, shared by both ends: a 4-byte big-endian length, then JSON {"args","cwd"}.
std::string encode_handover(const Handover& h);

}  // namespace cvl::shell
