#pragma once
// The one HTTP client of the core. HTTP/1.1 only, over plain TCP or TLS verified against the
// system's roots, http and https only, proxies from the environment, idle connections pooled
// per host (90 s), no cookies, no compression. Redirects are followed by the client itself,
// hop by hop, under same_host_redirect_policy and one time limit over the whole chain.
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "http/limited_body.hpp"

namespace cvl::http {

struct Header {
  std::string name;
  std::string value;
};

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;  // checked by send(): a bad name or value fails the request
  std::optional<std::string> body;
  std::chrono::milliseconds timeout{0};  // total: every hop, connecting, sending and the body
  std::size_t body_limit = 0;            // the answer's body is read with this limit
};

struct Response {
  long status = 0;
  LimitedBody body;
};

// A method is an HTTP token; a header name too; a header value holds no control character
// other than tab (so CR and LF can never start another header).
bool is_http_token(std::string_view text);
bool is_valid_header_value(std::string_view text);

class Client {
 public:
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Sends the request and reads the final answer's body with request.body_limit. The error is
  // the client's one-line description of what failed before the answer's status and headers
  // were in (bad URL or header, name resolution, connection, TLS, time limit, redirect); it
  // never carries the URL's path or query. A failure while reading the body is not an error:
  // the body read so far is kept.
  Result<Response> send(const Request& request) const;

  struct Impl;  // the libcurl share handle and its locks

 private:
  friend Client& shared_http_client();
  explicit Client(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Built on first use (concurrent first callers wait for the one build) and kept for the life
// of the process. A client that cannot be built stops the process.
Client& shared_http_client();

}  // namespace cvl::http
