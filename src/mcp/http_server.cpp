/*
 * Serves HTTP/1.x on loopback with one poll thread and a single owner thread that takes requests
 * through Server::next. The I/O thread accepts, collects request heads and finishes closing
 * connections; a complete head turns into an Exchange that carries the Connection itself, so a
 * socket belongs to one thread at a time. The owner reads the body and answers, then hands the
 * connection back for its next request or for closing. Core holds the queues between the two,
 * guarded by `mu`, with `cv` waking the owner and an eventfd waking poll.
 */
#include "core/unique_fd.hpp"
#include "mcp/http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>

namespace cvl::mcp::http {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A new connection must deliver its first complete request head this soon: a local process that
// opens connections and sends nothing must not hold places that agents need.
constexpr auto kFirstHeadTimeout = 3s;
// How long a kept-alive connection may wait for its next complete request head.
constexpr auto kHeadTimeout = 30s;
// How long the owner waits for a stalled body or a client that does not read its answer.
constexpr auto kBodyTimeout = 10s;
constexpr auto kWriteTimeout = 10s;
// A closing connection is drained this long at most before it is closed.
constexpr auto kLingerTimeout = 2s;

using Fd = UniqueFd;

// Rounded up so that 0.4 ms left gives 1 rather than 0, which would spin; 0 means the deadline has
// passed. The 60 s cap can end a wait early, so callers look at the clock again.
int poll_ms(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lo = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
           return lo(x) == lo(y);
         });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Comma-separated list of a header contains `token` (case-insensitive).
bool list_has(std::string_view list, std::string_view token) {
  // For "keep-alive, Close" the first round compares "keep-alive", the second "Close", which
  // matches `close`. After the last item there is no comma, and substr has already taken the rest.
  while (!list.empty()) {
    auto comma = list.find(',');
    auto item = trim(list.substr(0, comma));
    if (iequals(item, token)) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

std::string_view reason(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 202: return "Accepted";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    default: return "Unknown";
  }
}

std::string serialize(const Response& r, bool close) {
  std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + std::string(reason(r.status)) + "\r\n";
  if (!r.content_type.empty()) out += "Content-Type: " + r.content_type + "\r\n";
  out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  if (close) out += "Connection: close\r\n";
  out += "\r\n";
  out += r.body;
  return out;
}

}  // namespace

// Parses one request head from the front of `in` without removing it; the caller erases `used`
// bytes after Done. `req` must be fresh, since headers are appended to it. Field lines are checked
// strictly because a body length read wrongly would make leftover body bytes look like the next
// request.
HeadParse parse_head(const std::string& in, Request& req, std::size_t& used) {
  auto end = in.find("\r\n\r\n");
  if (end == std::string::npos) {
    return in.size() > kMaxHead ? HeadParse::TooLarge : HeadParse::Incomplete;
  }
  if (end + 4 > kMaxHead) return HeadParse::TooLarge;
  used = end + 4;
  std::string_view head(in.data(), end);

  auto line_end = head.find("\r\n");
  std::string_view line = head.substr(0, line_end);
  head = line_end == std::string_view::npos ? std::string_view{} : head.substr(line_end + 2);

  auto sp1 = line.find(' ');
  auto sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  // Exactly two spaces, with something between them and before the first: "POST /mcp HTTP/1.1"
  // splits at 4 and 9.
  if (sp1 == std::string_view::npos || sp2 == std::string_view::npos || sp1 == 0 ||
      sp2 == sp1 + 1 || line.find(' ', sp2 + 1) != std::string_view::npos) {
    return HeadParse::Bad;
  }
  auto method = line.substr(0, sp1);
  auto target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  auto version = line.substr(sp2 + 1);
  if (!std::all_of(method.begin(), method.end(), is_token_char)) return HeadParse::Bad;
  for (unsigned char c : target) {
    if (c <= 0x20 || c == 0x7f) return HeadParse::Bad;
  }
  if (version == "HTTP/1.1") {
    req.http10 = false;
  } else if (version == "HTTP/1.0") {
    req.http10 = true;
  } else {
    return HeadParse::Bad;
  }
  req.method = method;
  req.target = target;

  bool seen_length = false, seen_te = false;
  while (!head.empty()) {
    auto e = head.find("\r\n");
    std::string_view h = head.substr(0, e);
    head = e == std::string_view::npos ? std::string_view{} : head.substr(e + 2);
    auto colon = h.find(':');
    if (colon == std::string_view::npos || colon == 0) return HeadParse::Bad;
    auto name = h.substr(0, colon);
    // Space is not a token character, so "Host : x" is refused, and so is a field line that starts
    // with white space.
    if (!std::all_of(name.begin(), name.end(), is_token_char)) return HeadParse::Bad;
    auto value = trim(h.substr(colon + 1));
    for (unsigned char c : value) {
      if ((c < 0x20 && c != '\t') || c == 0x7f) return HeadParse::Bad;
    }
    req.headers.push_back({std::string(name), std::string(value)});

    if (iequals(name, "Content-Length")) {
      if (value.empty() || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return HeadParse::Bad;
      }
      std::uint64_t n = 0;
      for (char c : value) {
        unsigned d = unsigned(c - '0');
        // Saturates instead of wrapping, so an enormous length stays larger than the body limit
        // rather than turning into a small one. Once at the maximum it stays there.
        n = n > (std::numeric_limits<std::uint64_t>::max() - d) / 10 ? std::numeric_limits<std::uint64_t>::max()
                                                                      : n * 10 + d;
      }
      // Repeated lengths are accepted when they agree, "5" and "05" included, since the numbers
      // are compared.
      if (seen_length && req.content_length != n) return HeadParse::Bad;
      seen_length = true;
      req.content_length = n;
    } else if (iequals(name, "Transfer-Encoding")) {
      seen_te = true;
      // Only a coding list that ends with chunked gives a body length we can find.
      auto last = value.substr(value.rfind(',') == std::string_view::npos ? 0 : value.rfind(',') + 1);
      req.chunked = iequals(trim(last), "chunked");
      if (!req.chunked) return HeadParse::Bad;
    } else if (iequals(name, "Connection")) {
      if (list_has(value, "close")) req.wants_close = true;
    } else if (iequals(name, "Expect")) {
      if (iequals(value, "100-continue")) req.expect_continue = true;
    }
  }
  // Both a length and a coding: the two framings could disagree (request smuggling).
  if (seen_length && seen_te) return HeadParse::Bad;
  if (req.http10) req.wants_close = true;
  return HeadParse::Done;
}

namespace {

// Writes all of `data`, waiting for the socket up to the deadline.
bool write_all(int fd, std::string_view data, Clock::time_point deadline) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a vanished client into an EPIPE error instead of a SIGPIPE that would end
    // the process.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(std::size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      int left = poll_ms(deadline);
      // A poll that fails or times out is not final by itself: the clock decides, and with time
      // left send is tried again.
      if (left == 0 || ::poll(&p, 1, left) <= 0) {
        if (Clock::now() >= deadline) return false;
      }
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

// One client socket with its buffered input. It is held by unique_ptr and moves between the I/O
// thread's list, an Exchange and Core::returned; constructor and destructor keep `open` right
// wherever it is dropped.
struct Connection {
  Connection(Fd f, std::shared_ptr<std::atomic<int>> count) : fd(std::move(f)), open(std::move(count)) {
    open->fetch_add(1);
  }
  ~Connection() { open->fetch_sub(1); }
  Fd fd;
  std::shared_ptr<std::atomic<int>> open;
  std::string in;           // received and not yet used
  std::string out;          // closing: the answer still to write
  bool closing = false;     // write `out`, shut down, drain, close
  bool shut = false;
  Clock::time_point deadline;
  Clock::time_point since;  // when it began waiting for its current request head
};

const std::string* Request::first(std::string_view name) const {
  for (const auto& h : headers) {
    if (iequals(h.name, name)) return &h.value;
  }
  return nullptr;
}

namespace {

// Connections held by the I/O thread that wait for a request head (not closing, not with the
// owner, which takes them out of this list).
bool has_waiting(const std::vector<std::unique_ptr<Connection>>& conns) {
  return std::any_of(conns.begin(), conns.end(), [](const auto& c) { return c && !c->closing; });
}

// Closes the connection that has waited longest for its request head; false when none waits.
bool evict_longest_waiting(std::vector<std::unique_ptr<Connection>>& conns) {
  std::unique_ptr<Connection>* oldest = nullptr;
  for (auto& c : conns) {
    // Slots can be null here, since an earlier eviction in the same round leaves its slot in place
    // until the round ends.
    if (c && !c->closing && (!oldest || c->since < (*oldest)->since)) oldest = &c;
  }
  if (!oldest) return false;
  oldest->reset();
  return true;
}

}  // namespace

// State shared by Server, the I/O thread and the Exchanges. `mu` guards `ready`, `returned`,
// `failure` and `stopping`; `open` is atomic because connections are also dropped by the owner.
// Exchanges hold a shared_ptr to the Core, so a queued one and its Core keep each other alive
// until the queue is emptied.
class Core {
 public:
  Fd listener;
  Fd wake;
  std::shared_ptr<std::atomic<int>> open = std::make_shared<std::atomic<int>>(0);

  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::unique_ptr<Exchange>> ready;
  std::vector<std::unique_ptr<Connection>> returned;
  std::optional<std::string> failure;
  bool stopping = false;
  std::thread io;

  // A connection back from the owner: waiting for its next request, or closing.
  void give_back(std::unique_ptr<Connection> c) {
    {
      std::lock_guard l(mu);
      returned.push_back(std::move(c));
    }
    poke();
  }
  void poke() {
    // Adds to the eventfd counter. Several pokes before the next read merge into one wake-up,
    // which suffices because the I/O thread takes the whole `returned` list.
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake.get(), &one, sizeof one);
  }

  void io_loop(std::shared_ptr<Core> self);

 private:
  // Reading state: answers true when the connection left the I/O thread (queued or dropped).
  void advance(std::vector<std::unique_ptr<Connection>>& conns, std::size_t i,
               const std::shared_ptr<Core>& self);
  void start_closing(Connection& c, std::string answer) {
    c.closing = true;
    c.out = std::move(answer);
    c.in.clear();
    c.deadline = Clock::now() + kLingerTimeout;
  }
};

// Tries to turn buffered bytes into a request. On success the connection moves into the Exchange
// and conns[i] is left null; erasing it here would break the pairing of indices with `fds`.
// Otherwise it stays in the list, still waiting or now closing with a 400 or 431.
void Core::advance(std::vector<std::unique_ptr<Connection>>& conns, std::size_t i,
                   const std::shared_ptr<Core>& self) {
  auto& c = conns[i];
  if (c->closing || c->in.empty()) return;
  Request req;
  std::size_t used = 0;
  switch (parse_head(c->in, req, used)) {
    case HeadParse::Incomplete:
      return;
    case HeadParse::Bad:
      start_closing(*c, serialize({400, "", ""}, true));
      return;
    case HeadParse::TooLarge:
      start_closing(*c, serialize({431, "", ""}, true));
      return;
    case HeadParse::Done:
      break;
  }
  c->in.erase(0, used);
  auto ex = std::make_unique<Exchange>(self, std::move(c), std::move(req));
  {
    std::lock_guard l(mu);
    ready.push_back(std::move(ex));
  }
  cv.notify_all();
}

// Each round takes returned connections, builds the poll set, waits, accepts, then serves the
// connections that were polled. `conns` belongs to this thread alone, so `mu` is held only for the
// shared queues and flags.
void Core::io_loop(std::shared_ptr<Core> self) {
  std::vector<std::unique_ptr<Connection>> conns;
  bool accepting = true;
  std::vector<pollfd> fds;
  char buf[16 * 1024];

  for (;;) {
    {
      std::lock_guard l(mu);
      if (stopping) break;
      for (auto& c : returned) {
        // A closing connection keeps the deadline set when its answer was made; the others start a
        // new 30 s wait.
        if (!c->closing) {
          c->since = Clock::now();
          c->deadline = c->since + kHeadTimeout;
        }
        conns.push_back(std::move(c));
      }
      returned.clear();
    }
    // A connection that comes back may already hold the next request (pipelining).
    for (std::size_t i = 0; i < conns.size(); ++i) advance(conns, i, self);
    std::erase(conns, nullptr);

    fds.clear();
    fds.push_back({wake.get(), POLLIN, 0});
    // At the cap a new connection still gets in when some connection only waits for a head: the
    // one that has waited longest makes room.
    bool listen_now = accepting && (open->load() < kMaxConnections || has_waiting(conns));
    if (listen_now) fds.push_back({listener.get(), POLLIN, 0});
    // `fds` holds the eventfd, the listener when listening, then one entry per connection, so
    // conns[i] is at first_conn + i.
    std::size_t first_conn = fds.size();
    // At the connection cap, look again soon: a connection the owner drops frees a place
    // without waking this thread.
    auto next_deadline = Clock::now() + (listen_now || !accepting ? 60s : 200ms);
    for (auto& c : conns) {
      short ev = (c->closing && !c->out.empty()) ? POLLOUT : POLLIN;
      fds.push_back({c->fd.get(), ev, 0});
      next_deadline = std::min(next_deadline, c->deadline);
    }
    int n = ::poll(fds.data(), fds.size(), poll_ms(next_deadline));
    // After EINTR the `revents` are still the zeros set above, so the round only checks deadlines.
    if (n < 0 && errno != EINTR) {
      std::lock_guard l(mu);
      failure = os_error_text(errno);
      cv.notify_all();
      break;
    }

    if (fds[0].revents & POLLIN) {
      std::uint64_t v;
      [[maybe_unused]] auto r = ::read(wake.get(), &v, sizeof v);
    }
    if (listen_now && (fds[1].revents & POLLIN)) {
      // Takes the whole backlog until accept would block. At the cap with nobody to evict,
      // `accepted` closes the new socket as it goes out of scope.
      for (;;) {
        int fd = ::accept4(listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
          Fd accepted(fd);
          if (open->load() >= kMaxConnections && !evict_longest_waiting(conns)) break;
          auto c = std::make_unique<Connection>(std::move(accepted), open);
          c->since = Clock::now();
          c->deadline = c->since + kFirstHeadTimeout;
          conns.push_back(std::move(c));
          continue;
        }
        int e = errno;
        if (e == EAGAIN || e == EWOULDBLOCK) break;
        if (e == EINTR || e == ECONNABORTED || e == EPROTO || e == EPERM) continue;
        // The server can no longer accept connections (descriptors or memory ran out).
        accepting = false;
        {
          std::lock_guard l(mu);
          failure = os_error_text(e);
        }
        cv.notify_all();
        break;
      }
    }

    auto now = Clock::now();
    // Connections accepted in this round stand behind the polled ones and have no `fds` entry, so
    // they are left for the next round.
    std::size_t polled = fds.size() - first_conn;
    for (std::size_t i = 0; i < polled; ++i) {
      auto& c = conns[i];
      if (!c) continue;  // made room for a new connection
      short re = fds[first_conn + i].revents;
      if (c->closing) {
        // Closing runs in steps that may fall into one round: write `out`, shut down the sending
        // side, then read and discard until the client closes or the deadline passes.
        if (!c->out.empty() && (re & (POLLOUT | POLLERR | POLLHUP))) {
          ssize_t w = ::send(c->fd.get(), c->out.data(), c->out.size(), MSG_NOSIGNAL);
          if (w > 0) {
            c->out.erase(0, std::size_t(w));
          } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
            c.reset();
            continue;
          }
        }
        if (c->out.empty() && !c->shut) {
          ::shutdown(c->fd.get(), SHUT_WR);
          c->shut = true;
        }
        if (c->out.empty() && (re & (POLLIN | POLLERR | POLLHUP))) {
          // Drain what the client still sends so that closing does not reset the connection
          // before it has read the answer.
          ssize_t r = ::recv(c->fd.get(), buf, sizeof buf, 0);
          if (r == 0 || (r < 0 && errno != EAGAIN && errno != EINTR)) {
            c.reset();
            continue;
          }
        }
        if (now >= c->deadline) c.reset();
        continue;
      }
      if (re & (POLLIN | POLLERR | POLLHUP)) {
        ssize_t r = ::recv(c->fd.get(), buf, sizeof buf, 0);
        if (r == 0 || (r < 0 && errno != EAGAIN && errno != EINTR)) {
          c.reset();
          continue;
        }
        if (r > 0) c->in.append(buf, std::size_t(r));
        advance(conns, i, self);
        if (!c) continue;
      }
      // Arriving bytes do not move the deadline, so a head sent in drips still has to be complete
      // in time.
      if (now >= c->deadline) c.reset();
    }
    std::erase(conns, nullptr);
  }

  // Stopping: the port is released first; answers that are still being written get one last try.
  listener.reset();
  for (auto& c : conns) {
    if (c->closing && !c->out.empty()) {
      [[maybe_unused]] auto w = ::send(c->fd.get(), c->out.data(), c->out.size(), MSG_NOSIGNAL);
    }
  }
}

// ---- Exchange -------------------------------------------------------------------------------

Exchange::Exchange(std::shared_ptr<Core> core, std::unique_ptr<Connection> conn, Request req)
    : core_(std::move(core)), conn_(std::move(conn)), req_(std::move(req)) {
  body_done_ = !req_.chunked && req_.content_length.value_or(0) == 0;
}

Exchange::~Exchange() = default;

// Buffers at least `need` bytes in conn_->in without consuming them. A recv may bring more; the
// surplus stays for later reads or for the next request on the connection.
Status Exchange::fill(std::size_t need, Clock::time_point deadline) {
  char buf[16 * 1024];
  while (conn_->in.size() < need) {
    ssize_t r = ::recv(conn_->fd.get(), buf, sizeof buf, 0);
    if (r > 0) {
      conn_->in.append(buf, std::size_t(r));
      continue;
    }
    if (r == 0) return fail("connection closed");
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return fail(os_error_text(errno));
    pollfd p{conn_->fd.get(), POLLIN, 0};
    int left = poll_ms(deadline);
    if (left == 0) return fail("timed out");
    ::poll(&p, 1, left);
  }
  return {};
}

Result<std::string> Exchange::read_line(Clock::time_point deadline) {
  constexpr std::size_t kMaxLine = 4096;
  for (;;) {
    auto e = conn_->in.find("\r\n");
    if (e != std::string::npos) {
      std::string line = conn_->in.substr(0, e);
      conn_->in.erase(0, e + 2);
      return line;
    }
    if (conn_->in.size() > kMaxLine) return fail("line too long");
    CVL_TRY_VOID(fill(conn_->in.size() + 1, deadline));
  }
}

// Returns at most `limit` bytes. A longer body is cut without an error and `reusable_` turns
// false, so respond closes the connection instead of letting the unread rest pass for a new
// request.
Result<std::string> Exchange::read_body(std::size_t limit) {
  if (body_done_) return std::string();
  auto deadline = Clock::now() + kBodyTimeout;
  // A client that sent Expect may hold its body back until this interim answer; with bytes already
  // buffered it has not waited.
  if (req_.expect_continue && !req_.http10 && conn_->in.empty()) {
    if (!write_all(conn_->fd.get(), "HTTP/1.1 100 Continue\r\n\r\n", Clock::now() + kWriteTimeout)) {
      reusable_ = false;
      return fail("write failed");
    }
  }
  auto broken = [&](std::string why) -> Result<std::string> {
    reusable_ = false;
    return fail(std::move(why));
  };

  if (!req_.chunked) {
    auto declared = *req_.content_length;
    std::size_t take = declared > limit ? limit : std::size_t(declared);
    if (auto r = fill(take, deadline); !r) return broken(r.error());
    std::string body = conn_->in.substr(0, take);
    conn_->in.erase(0, take);
    if (take == declared) {
      body_done_ = true;
    } else {
      reusable_ = false;
    }
    return body;
  }

  std::string body;
  for (;;) {
    auto line = read_line(deadline);
    if (!line) return broken(line.error());
    std::string_view sz(*line);
    sz = sz.substr(0, sz.find(';'));
    sz = trim(sz);
    if (sz.empty()) return broken("bad chunk");
    std::uint64_t size = 0;
    for (char ch : sz) {
      int d = (ch >= '0' && ch <= '9') ? ch - '0'
              : (ch >= 'a' && ch <= 'f') ? ch - 'a' + 10
              : (ch >= 'A' && ch <= 'F') ? ch - 'A' + 10
                                         : -1;
      // Tested before the multiplication by 16, so the size cannot overflow. "1a;x=1" is cut at
      // the semicolon and gives 1 * 16 + 10 = 26.
      if (d < 0 || size > (std::numeric_limits<std::uint64_t>::max() >> 4)) return broken("bad chunk");
      size = size * 16 + unsigned(d);
    }
    if (size == 0) {
      // Trailer fields up to the blank line.
      for (;;) {
        auto t = read_line(deadline);
        if (!t) return broken(t.error());
        if (t->empty()) break;
      }
      body_done_ = true;
      return body;
    }
    // body.size() never exceeds `limit`, so this does not wrap. With a limit of 8 and 5 bytes
    // held, room is 3: a chunk of 4 contributes 3 bytes and ends the reading.
    std::size_t room = limit - body.size();
    if (size > room) {
      // Longer than the limit: keep what fits and leave the rest unread.
      if (auto r = fill(room, deadline); !r) return broken(r.error());
      body.append(conn_->in, 0, room);
      conn_->in.erase(0, room);
      reusable_ = false;
      return body;
    }
    if (auto r = fill(std::size_t(size) + 2, deadline); !r) return broken(r.error());
    if (conn_->in.compare(std::size_t(size), 2, "\r\n") != 0) return broken("bad chunk");
    body.append(conn_->in, 0, std::size_t(size));
    conn_->in.erase(0, std::size_t(size) + 2);
  }
}

// The connection is kept only if the body was read to its end, nothing went wrong and the client
// did not ask to close. A kept one is written here, and a slow client can block the owner for
// about 10 s; a closing one is handed over with its answer and the I/O thread writes it.
// Afterwards `conn_` is null, which makes a second call, such as the 500 after an exception, do
// nothing.
void Exchange::respond(const Response& r) {
  if (!conn_) return;
  bool keep = body_done_ && reusable_ && !req_.wants_close;
  std::string bytes = serialize(r, !keep);
  if (keep) {
    if (write_all(conn_->fd.get(), bytes, Clock::now() + kWriteTimeout)) {
      core_->give_back(std::move(conn_));
    }
    conn_.reset();
    return;
  }
  conn_->closing = true;
  conn_->out = std::move(bytes);
  conn_->in.clear();
  conn_->deadline = Clock::now() + kLingerTimeout;
  core_->give_back(std::move(conn_));
}

// Leaves the declared body unread: buffered input is dropped, and the I/O thread discards what
// still arrives while the client picks up the 413.
void Exchange::reject_oversized() {
  if (!conn_) return;
  conn_->closing = true;
  conn_->out = serialize({413, "", ""}, true);
  conn_->in.clear();
  conn_->deadline = Clock::now() + kLingerTimeout;
  core_->give_back(std::move(conn_));
}

// ---- Server ---------------------------------------------------------------------------------

Server::Server(std::shared_ptr<Core> core) : core_(std::move(core)) {}

Result<std::unique_ptr<Server>> Server::bind_loopback(std::uint16_t port) {
  auto core = std::make_shared<Core>();
  core->listener = Fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!core->listener) return fail(last_os_error());
  int one = 1;
  // Lets the port be bound again while connections of an earlier server are still in TIME_WAIT.
  if (::setsockopt(core->listener.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) {
    return fail(last_os_error());
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(core->listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    return fail(last_os_error());
  }
  if (::listen(core->listener.get(), 128) != 0) return fail(last_os_error());
  core->wake = Fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!core->wake) return fail(last_os_error());
  // Started last, so the failures above return before there is a thread to join. The thread's own
  // shared_ptr keeps the Core alive while it runs.
  core->io = std::thread([c = core] { c->io_loop(c); });
  return std::unique_ptr<Server>(new Server(std::move(core)));
}

// The flag is set before the poke, so the woken thread is sure to see it. The queues are emptied
// only after the join, when the I/O thread can no longer add to them.
Server::~Server() {
  {
    std::lock_guard l(core_->mu);
    core_->stopping = true;
  }
  core_->poke();
  if (core_->io.joinable()) core_->io.join();
  // Requests nobody will take hold the core: drop them here.
  std::deque<std::unique_ptr<Exchange>> ready;
  std::vector<std::unique_ptr<Connection>> returned;
  {
    // Swapped into locals so that the connections are closed after `mu` is released.
    std::lock_guard l(core_->mu);
    ready.swap(core_->ready);
    returned.swap(core_->returned);
  }
}

Server::Next Server::next(std::chrono::milliseconds wait) {
  auto deadline = Clock::now() + wait;
  std::unique_lock l(core_->mu);
  core_->cv.wait_until(l, deadline, [&] { return !core_->ready.empty() || core_->failure; });
  // Requests queued before a failure are still handed out; a Failure comes only when the queue is
  // empty.
  if (!core_->ready.empty()) {
    auto ex = std::move(core_->ready.front());
    core_->ready.pop_front();
    return ex;
  }
  if (core_->failure) return Failure{*core_->failure};
  return Timeout{};
}

}  // namespace cvl::mcp::http
