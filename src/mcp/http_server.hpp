#pragma once
// The agent server's own small HTTP/1.1 server on the loopback interface.
//
// One I/O thread accepts connections and reads request heads; complete heads wait in a queue
// until the owner takes them with next(), one at a time, and answers each through its Exchange.
// The owner reads the body itself, so every check on the head comes before any body byte is
// looked at. Connections that end with unread input (a refused body, an oversized request) are
// shut down and drained by the I/O thread before they close, so the client reads the answer
// instead of a reset; no thread is started per request.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.hpp"

namespace cvl::mcp::http {

struct Header {
  std::string name;
  std::string value;  // without leading and trailing blanks
};

struct Request {
  std::string method;
  std::string target;  // exactly as sent
  bool http10 = false;
  std::vector<Header> headers;
  std::optional<std::uint64_t> content_length;  // saturates at the largest value
  bool chunked = false;
  bool expect_continue = false;
  bool wants_close = false;
  // The first header of that name (names compare without regard to case).
  const std::string* first(std::string_view name) const;
};

enum class HeadParse { Incomplete, Done, Bad, TooLarge };

// Parses a request head at the start of `in`; on Done, `used` is its length with the blank line.
// The server's reader of outside bytes, exposed for the fuzzer.
HeadParse parse_head(const std::string& in, Request& req, std::size_t& used);

struct Response {
  int status = 200;
  std::string content_type;  // empty: no Content-Type
  std::string body;
};

class Core;
struct Connection;

// One request in hand with its connection.
class Exchange {
 public:
  Exchange(std::shared_ptr<Core> core, std::unique_ptr<Connection> conn, Request req);
  ~Exchange();
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  const Request& request() const { return req_; }
  // Reads at most `limit` bytes of the body; a body without a declared length that is longer
  // is cut there (the rest stays unread and the connection closes after the answer). Errors:
  // the peer ends early, a malformed chunk, or a stall of more than a few seconds.
  Result<std::string> read_body(std::size_t limit);
  // Answers once; later calls do nothing.
  void respond(const Response& r);
  // 413 with "Connection: close", written and closed by the I/O thread.
  void reject_oversized();

 private:
  Status fill(std::size_t need, std::chrono::steady_clock::time_point deadline);
  Result<std::string> read_line(std::chrono::steady_clock::time_point deadline);

  std::shared_ptr<Core> core_;
  std::unique_ptr<Connection> conn_;
  Request req_;
  bool body_done_ = false;    // nothing of the body is left on the connection
  bool reusable_ = true;      // false after a read error or a cut body
};

class Server {
 public:
  // Binds 127.0.0.1:port (SO_REUSEADDR, so connections of an earlier server in TIME_WAIT do not
  // keep the port) and starts the I/O thread. The error is the operating system's text.
  static Result<std::unique_ptr<Server>> bind_loopback(std::uint16_t port);
  // Stops the I/O thread and closes the listening socket and every connection.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  struct Timeout {};
  struct Failure {
    std::string text;
  };
  using Next = std::variant<std::unique_ptr<Exchange>, Timeout, Failure>;
  // The next request, nothing within `wait`, or the error that stopped accepting connections.
  Next next(std::chrono::milliseconds wait);

 private:
  explicit Server(std::shared_ptr<Core> core);
  std::shared_ptr<Core> core_;
};

// Limits of the HTTP layer itself.
inline constexpr std::size_t kMaxHead = 16 * 1024;
inline constexpr int kMaxConnections = 64;

}  // namespace cvl::mcp::http
