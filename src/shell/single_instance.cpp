/*
 * Elects one process per user through a non-blocking file lock and lets later launches pass their
 * arguments and directory to it over a socket. acquire() decides the role: the winner binds the
 * socket and starts a thread that reads one framed message per connection, acknowledges it with
 * one byte and calls the handler; a loser connects, sends and waits for that byte. The lock guards
 * the socket path, so it is taken before the path is touched and given up last in release().
 */
#include "core/unique_fd.hpp"
#include "shell/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "core/diag.hpp"
#include "core/json.hpp"
#include "core/file_io.hpp"
#include "core/paths.hpp"

namespace cvl::shell {
namespace {

// 1 << 20 is 1,048,576 bytes; a larger announced length drops the connection before a buffer is
// allocated.
constexpr std::size_t kMaxMessage = 1 << 20;

using Fd = UniqueFd;

// Asks the kernel for the peer's user id, and counts a failed query as a different user.
bool same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::getuid();
}

// Waits until fd is ready for `events` or the deadline passes.
bool wait_fd(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // The time left is worked out again on each pass, so a signal that interrupts poll() cannot
    // lengthen the wait.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    int r = ::poll(&p, 1, static_cast<int>(left));
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
}

// One deadline covers the whole read, so a peer that sends byte by byte gains no extra time. A
// peer that closes early gives false, and buf may then be partly filled.
bool read_exact(int fd, char* buf, std::size_t n, std::chrono::steady_clock::time_point deadline) {
  while (n > 0) {
    if (!wait_fd(fd, POLLIN, deadline)) return false;
    ssize_t r = ::recv(fd, buf, n, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    buf += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

Result<sockaddr_un> socket_address(const std::filesystem::path& p) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& s = p.native();
  // The comparison is >= because the terminating zero, copied below, needs a byte of its own.
  if (s.size() >= sizeof(addr.sun_path)) return fail("ruta del socket demasiado larga: " + s);
  std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
  return addr;
}

}  // namespace

std::string encode_handover(const Handover& h) {
  // The replace handler substitutes invalid UTF-8, which a file name in the arguments may contain;
  // the default handler would throw.
  std::string body = Json{{"args", h.args}, {"cwd", h.cwd}}.dump(-1, ' ', false,
                                                                   Json::error_handler_t::replace);
  std::string out(4, '\0');
  auto n = static_cast<std::uint32_t>(body.size());
  // Highest byte first: a body of 300 bytes (0x12C) is preceded by 00 00 01 2C.
  out[0] = static_cast<char>(n >> 24);
  out[1] = static_cast<char>(n >> 16);
  out[2] = static_cast<char>(n >> 8);
  out[3] = static_cast<char>(n);
  return out + body;
}

SingleInstance::SingleInstance(std::string identifier, std::function<void(Handover)> on_handover)
    : identifier_(std::move(identifier)), on_handover_(std::move(on_handover)) {}

SingleInstance::~SingleInstance() { release(); }

Result<std::filesystem::path> SingleInstance::folder(const std::string& identifier) {
  // $XDG_RUNTIME_DIR is private to the user; when it is missing the temporary folder is shared,
  // so the folder carries the user id and must be ours, a real folder and closed to others.
  auto base = user_runtime_folder();
  auto dir = base / (identifier + "-" + std::to_string(::getuid()));
  // An existing folder is accepted here, and the checks below decide whether it can be used.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail(last_os_error());
  struct stat st{};
  // lstat() does not follow a symbolic link, so a link put in the folder's place fails the S_ISDIR
  // test.
  if (::lstat(dir.c_str(), &st) != 0) return fail(last_os_error());
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
    return fail("la carpeta de instancia no es una carpeta propia: " + dir.string());
  }
  // A folder left at 0755 gives 0755 & 0077 = 0055, not zero, so it is narrowed to 0700.
  if ((st.st_mode & 0077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return fail(last_os_error());
  return dir;
}

Result<SingleInstance::Outcome> SingleInstance::acquire(const Handover& mine, int find_ms,
                                                        int ack_ms) {
  auto dir = CVL_TRY(folder(identifier_));
  auto lock_path = dir / "instance.lock";
  socket_path_ = dir / "instance.sock";
  auto addr = CVL_TRY(socket_address(socket_path_));

  Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.get() < 0) return fail(last_os_error());
  // The kernel drops this lock when its holder ends, even in a crash, so a leftover lock file
  // blocks nobody. A leftover socket file would make bind() fail, hence the unlink, done only
  // while holding the lock.
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
    ::unlink(socket_path_.c_str());
    Fd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (s.get() < 0) return fail(last_os_error());
    if (::bind(s.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
      return fail(last_os_error());
    }
    ::chmod(socket_path_.c_str(), 0600);
    if (::listen(s.get(), 8) != 0) return fail(last_os_error());
    // The descriptors leave their guards only once every step has succeeded; an earlier return
    // closes both and frees the lock. The thread starts last because it reads listen_fd_.
    lock_fd_ = lock.release();
    listen_fd_ = s.release();
    acceptor_ = std::thread([this] { accept_loop(); });
    return Outcome::Primary;
  }
  if (errno != EWOULDBLOCK) return fail(last_os_error());

  // Another instance holds the mark: find its channel, hand over, wait for the answer.
  auto find_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(find_ms);
  // The holder locks before it listens, so a launch arriving in between finds no channel yet. It
  // retries every 50 ms, about 20 times with the default find_ms of 1000.
  for (;;) {
    Fd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (s.get() < 0) return fail(last_os_error());
    if (::connect(s.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
      if (!same_user(s.get())) return Outcome::NotReached;
      auto ack_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ack_ms);
      if (!write_all(s.get(), encode_handover(mine)).has_value()) return Outcome::NotReached;
      char ack = 0;
      if (!read_exact(s.get(), &ack, 1, ack_deadline)) return Outcome::NotReached;
      return Outcome::HandedOver;
    }
    if (std::chrono::steady_clock::now() >= find_deadline) return Outcome::NotReached;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void SingleInstance::accept_loop() {
  for (;;) {
    int c = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    // Tested straight after accept4() returns, since release() sets the flag and then shuts the
    // socket down to wake this thread.
    if (stopping_.load()) {
      if (c >= 0) ::close(c);
      return;
    }
    if (c < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    Fd conn(c);
    if (!same_user(conn.get())) continue;  // another user's process is never heard
    // Connections are served one at a time, so a silent peer delays the next launch by two seconds
    // at most.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    char len_bytes[4];
    if (!read_exact(conn.get(), len_bytes, 4, deadline)) continue;
    // The unsigned casts matter: a byte such as 0xFF held in a signed char would widen to
    // 0xFFFFFFFF and spoil the sum.
    std::uint32_t len = (std::uint32_t(static_cast<unsigned char>(len_bytes[0])) << 24) |
                        (std::uint32_t(static_cast<unsigned char>(len_bytes[1])) << 16) |
                        (std::uint32_t(static_cast<unsigned char>(len_bytes[2])) << 8) |
                        std::uint32_t(static_cast<unsigned char>(len_bytes[3]));
    if (len > kMaxMessage) continue;
    std::string body(len, '\0');
    if (!read_exact(conn.get(), body.data(), len, deadline)) continue;
    Handover h;
    // An exception leaving the thread would end the program. A malformed message is dropped
    // unanswered, and its sender reports NotReached.
    try {
      Json j = Json::parse(body);
      h.args = j.at("args").get<std::vector<std::string>>();
      h.cwd = j.at("cwd").get<std::string>();
    } catch (const std::exception&) {
      continue;
    }
    (void)write_all(conn.get(), std::string_view("\1", 1));
    // The answer has already gone out, so HandedOver means the message was read and parsed, not
    // that the handler has finished.
    if (on_handover_) on_handover_(std::move(h));
  }
}

// Must not run inside on_handover_, because that runs on the thread joined here. A second call
// finds both descriptors at -1 and does nothing.
void SingleInstance::release() {
  if (listen_fd_ >= 0) {
    stopping_.store(true);
    ::shutdown(listen_fd_, SHUT_RDWR);
    // The join comes before the close, so the thread cannot call accept4() on a closed or reused
    // descriptor number.
    if (acceptor_.joinable()) acceptor_.join();
    ::close(listen_fd_);
    listen_fd_ = -1;
    ::unlink(socket_path_.c_str());
  }
  // The lock goes last: freed earlier, a new process could bind its own socket and have it removed
  // by the unlink above.
  if (lock_fd_ >= 0) {
    ::close(lock_fd_);
    lock_fd_ = -1;
  }
}

}  // namespace cvl::shell
