#pragma once
// A tiny HTTP/1.1 server on a loopback address and an ephemeral port, for tests of the
// outgoing client. Each connection runs on its own thread and may carry several requests; the
// handler writes raw bytes, so it can redirect, stall, cut the body short or reset.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace cvl::test {

// Test requests go straight to the loopback servers, whatever proxy the environment names.
// Done during static initialisation, before any thread reads the environment.
inline const bool kProxyEnvironmentCleared = [] {
  for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                        "ALL_PROXY"}) {
    ::unsetenv(v);
  }
  return true;
}();

struct RawRequest {
  std::string raw;  // every byte as received: request line, headers and body
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // Values of every header with this name (ASCII case ignored), in order.
  std::vector<std::string> all(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& [n, v] : headers) {
      if (n.size() != name.size()) continue;
      bool same = true;
      for (std::size_t i = 0; i < n.size() && same; ++i) {
        same = std::tolower(static_cast<unsigned char>(n[i])) ==
               std::tolower(static_cast<unsigned char>(name[i]));
      }
      if (same) out.push_back(v);
    }
    return out;
  }
  std::string header(std::string_view name) const {
    auto v = all(name);
    return v.empty() ? std::string() : v.front();
  }
};

class Conn {
 public:
  Conn(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}
  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) {
        closed_ = true;
        return;
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  // Ends the connection after this answer (FIN).
  void close() { closed_ = true; }
  // Ends the connection with a TCP reset.
  void reset() {
    linger l{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    closed_ = true;
  }
  // Waits, returning early when the server stops.
  void wait_ms(int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stopping_ && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  bool closed() const { return closed_; }

 private:
  int fd_;
  const std::atomic<bool>& stopping_;
  bool closed_ = false;
};

// "HTTP/1.1 {status} X" with a Content-Length and the given extra header lines.
inline std::string http_response(int status, std::string_view body,
                                 std::string_view extra_headers = {}) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n";
  out += extra_headers;
  out += "\r\n";
  out += body;
  return out;
}

class LoopbackServer {
 public:
  using Handler = std::function<void(const RawRequest&, Conn&)>;

  explicit LoopbackServer(Handler handler, const char* address = "127.0.0.1")
      : handler_(std::move(handler)), address_(address) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) throw std::runtime_error("socket");
    int one = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = 0;
    if (::inet_pton(AF_INET, address, &a.sin_addr) != 1) throw std::runtime_error("address");
    if ((ntohl(a.sin_addr.s_addr) >> 24) != 127) throw std::runtime_error("loopback only");
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listen_fd_, 64) != 0) {
      throw std::runtime_error("bind");
    }
    socklen_t len = sizeof a;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    accept_thread_ = std::thread([this] { accept_loop(); });
  }

  ~LoopbackServer() {
    stopping_ = true;
    accept_thread_.join();
    {
      std::lock_guard l(mu_);
      for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : conn_threads_) t.join();
    ::close(listen_fd_);
  }

  std::uint16_t port() const { return port_; }
  std::string origin() const { return "http://" + address_ + ":" + std::to_string(port_); }
  std::string url(std::string_view path = "/") const { return origin() + std::string(path); }

  std::vector<RawRequest> requests() const {
    std::lock_guard l(mu_);
    return requests_;
  }
  int connections() const { return connections_; }

 private:
  void accept_loop() {
    while (!stopping_) {
      pollfd p{listen_fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++connections_;
      std::lock_guard l(mu_);
      open_fds_.push_back(fd);
      conn_threads_.emplace_back([this, fd] { serve(fd); });
    }
  }

  // Reads one request; false when the peer is gone or the server stops.
  bool read_request(int fd, std::string& buffer, RawRequest& req) {
    auto fill = [&]() {
      while (!stopping_) {
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, 20);
        if (r == 0) continue;
        if (r < 0) return false;
        char tmp[65536];
        ssize_t n = ::recv(fd, tmp, sizeof tmp, 0);
        if (n <= 0) return false;
        buffer.append(tmp, static_cast<std::size_t>(n));
        return true;
      }
      return false;
    };
    std::size_t end;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (!fill()) return false;
    }
    std::string head = buffer.substr(0, end + 2);
    std::size_t line_end = head.find("\r\n");
    std::string request_line = head.substr(0, line_end);
    auto sp1 = request_line.find(' ');
    auto sp2 = request_line.rfind(' ');
    req.method = request_line.substr(0, sp1);
    req.target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
    std::size_t length = 0;
    for (std::size_t pos = line_end + 2; pos < head.size();) {
      std::size_t eol = head.find("\r\n", pos);
      std::string line = head.substr(pos, eol - pos);
      pos = eol + 2;
      auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = line.substr(0, colon);
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      req.headers.emplace_back(name, value);
    }
    if (auto cl = req.header("content-length"); !cl.empty()) length = std::stoul(cl);
    while (buffer.size() < end + 4 + length) {
      if (!fill()) return false;
    }
    req.raw = buffer.substr(0, end + 4 + length);
    req.body = buffer.substr(end + 4, length);
    buffer.erase(0, end + 4 + length);
    return true;
  }

  void serve(int fd) {
    std::string buffer;
    Conn conn(fd, stopping_);
    while (!stopping_ && !conn.closed()) {
      RawRequest req;
      if (!read_request(fd, buffer, req)) break;
      {
        std::lock_guard l(mu_);
        requests_.push_back(req);
      }
      handler_(req, conn);
    }
    std::lock_guard l(mu_);
    std::erase(open_fds_, fd);
    ::close(fd);
  }

  Handler handler_;
  std::string address_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread accept_thread_;
  mutable std::mutex mu_;
  std::vector<int> open_fds_;
  std::vector<std::thread> conn_threads_;
  std::vector<RawRequest> requests_;
};

// A server that answers every request with the same status, body and extra headers.
inline LoopbackServer answering(int status, std::string body, std::string extra_headers = {}) {
  return LoopbackServer([status, body = std::move(body), extra_headers = std::move(extra_headers)](
                            const RawRequest&, Conn& c) { c.send(http_response(status, body, extra_headers)); });
}

}  // namespace cvl::test
