/*
 * Sends a request and follows its redirects hop by hop. Client::send() checks the method and
 * headers once, then loops: each pass parses the URL, sets up a fresh libcurl handle and a Hop,
 * and performs one exchange with the time left until a single deadline. During curl_easy_perform
 * libcurl calls on_header and on_body, which fill the Hop; its final_headers flag decides whether
 * a transfer error fails the request or just ends the body. Connections, DNS results and TLS
 * sessions outlive the handles in a share handle, guarded by the mutexes in Client::Impl.
 */
#include "http/client.hpp"

#include <curl/curl.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include "core/diag.hpp"
#include "http/redirect_policy.hpp"
#include "http/text.hpp"
#include "http/url.hpp"

namespace cvl::http {
namespace {

using Clock = std::chrono::steady_clock;

struct EasyFree {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, EasyFree>;
using Slist = std::unique_ptr<curl_slist, SlistFree>;

bool iequals(std::string_view a, std::string_view b) { return ascii_iequals(a, b); }

bool istarts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && iequals(text.substr(0, prefix.size()), prefix);
}

// Other 3xx codes, such as 300 and 304, are returned to the caller as ordinary answers even when
// they carry a Location header.
bool is_followed_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One request/answer exchange of a redirect chain.
struct Hop {
  explicit Hop(std::size_t limit) : reader(limit) {}
  LimitedBodyReader reader;
  long status = 0;
  bool final_headers = false;  // the status and headers of a final (non-1xx) answer are in
  bool saw_location = false;
  // Zero-filled, so an empty first byte means libcurl left no detail and send() falls back to
  // curl_easy_strerror.
  std::array<char, CURL_ERROR_SIZE> errbuf{};
};

// libcurl passes one complete header line per call, line end included and not NUL-terminated,
// hence the view built from the length. The full size is returned even for lines of no interest,
// because a smaller number would abort the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t n, void* user) {
  auto* hop = static_cast<Hop*>(user);
  std::string_view line(data, size * n);
  if (line.starts_with("HTTP/")) {
    // A new answer begins (after 1xx interim answers there is another one).
    hop->final_headers = false;
    hop->saw_location = false;
    hop->status = 0;
    auto sp = line.find(' ');
    // Reads the digits after the first space: "HTTP/1.1 301 Moved" gives 3, 30, then 301 and stops
    // at the next space. A line without a space leaves the status at 0.
    if (sp != std::string_view::npos) {
      long code = 0;
      for (std::size_t i = sp + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        code = code * 10 + (line[i] - '0');
      }
      hop->status = code;
    }
  } else if (line == "\r\n" || line == "\n") {
    // A blank line closes a header block. After a 103 the flag stays false, as the real answer is
    // still to come; a status that could not be read (0) counts as final.
    if (hop->status < 100 || hop->status >= 200) hop->final_headers = true;
  } else if (istarts_with(line, "location:")) {
    hop->saw_location = true;
  }
  return size * n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t n, void* user) {
  auto* hop = static_cast<Hop*>(user);
  // Body bytes prove that the headers are over. With the flag set, the write error that libcurl
  // reports when the reader is full cannot be taken for a failed request.
  hop->final_headers = true;
  // Returning less than given ends the transfer: the limit was reached.
  return hop->reader.feed(std::string_view(data, size * n)) ? size * n : 0;
}

// One line, no trailing blanks, and never the URL's path or query (they may carry tokens).
std::string describe(std::string text, const UrlParts& url) {
  for (char& c : text) {
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  // Deletes every occurrence, searching again from the same position since the text behind it has
  // moved up. Strings of one character are skipped: a bare "/" path would otherwise strip every
  // slash from the message.
  auto scrub = [&text](const std::string& secret) {
    if (secret.size() <= 1) return;
    for (auto pos = text.find(secret); pos != std::string::npos; pos = text.find(secret, pos)) {
      text.replace(pos, secret.size(), "");
    }
  };
  // The whole URL goes first. Were the path removed before it, the full URL would no longer match
  // and its scheme and host would stay in the text.
  scrub(url.text);
  scrub(url.path_and_query);
  return text;
}

// Names the caller's whole limit, not the share left for the current hop: with 5000 ms given and
// 1200 ms left for a third hop, the text still says 5000.
std::string timeout_text(std::chrono::milliseconds total) {
  return "Timeout was reached: the time limit of " + std::to_string(total.count()) +
         " ms ran out";
}

void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* user);
void unlock_share(CURL*, curl_lock_data data, void* user);

}  // namespace

bool is_http_token(std::string_view text) {
  if (text.empty()) return false;
  for (unsigned char c : text) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
    // strchr also finds the terminating NUL of its string, so a zero byte counts as ok above and
    // needs its own test.
    if (!ok || c == 0) return false;
  }
  return true;
}

// An empty value passes, and so do bytes from 0x80 up, which lets UTF-8 text through.
bool is_valid_header_value(std::string_view text) {
  for (unsigned char c : text) {
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

// The share handle is given this object's address for its lock callbacks, so an Impl must stay
// where it was allocated. The destructor body runs before the members are destroyed, so the
// mutexes still exist while libcurl cleans up the share.
struct Client::Impl {
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  ~Impl() {
    if (share != nullptr) curl_share_cleanup(share);
  }
};

namespace {
// The kind of access is ignored: a shared read takes the same exclusive mutex as a write. Each
// kind of data has its own mutex, so a DNS lookup does not wait for the connection pool's lock.
void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<Client::Impl*>(user)->locks[static_cast<std::size_t>(data)].lock();
}
void unlock_share(CURL*, curl_lock_data data, void* user) {
  static_cast<Client::Impl*>(user)->locks[static_cast<std::size_t>(data)].unlock();
}
}  // namespace

Client::Client(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Client::~Client() = default;

Client& shared_http_client() {
  static Client client = [] {
    // Global setup has to precede the other libcurl calls; the static initialiser guarantees that
    // it runs once on this path.
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      fatal("[http] no se pudo iniciar el cliente HTTP");
    }
    auto impl = std::make_unique<Client::Impl>();
    impl->share = curl_share_init();
    if (impl->share == nullptr) fatal("[http] no se pudo crear el cliente HTTP");
    // Moving the unique_ptr into the Client below leaves the Impl at the same address, so this
    // pointer remains good for the callbacks.
    Client::Impl* raw = impl.get();
    curl_share_setopt(impl->share, CURLSHOPT_LOCKFUNC, &lock_share);
    curl_share_setopt(impl->share, CURLSHOPT_UNLOCKFUNC, &unlock_share);
    curl_share_setopt(impl->share, CURLSHOPT_USERDATA, raw);
    // The connection pool, resolved names and TLS sessions are shared by every request.
    for (auto d : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION}) {
      if (curl_share_setopt(impl->share, CURLSHOPT_SHARE, d) != CURLSHE_OK) {
        fatal("[http] no se pudo crear el cliente HTTP");
      }
    }
    // Client can be neither copied nor moved; returning a temporary constructs it directly in the
    // static variable.
    return Client(std::move(impl));
  }();
  return client;
}

Result<Response> Client::send(const Request& request) const {
  // The deadline is fixed before the first hop, so redirects use up the same time budget instead
  // of renewing it.
  const auto started = Clock::now();
  const auto deadline = started + request.timeout;

  if (!is_http_token(request.method)) return fail("invalid HTTP method");
  std::vector<Header> headers;
  for (const auto& h : request.headers) {
    if (!is_http_token(h.name)) return fail("invalid header name");
    if (!is_valid_header_value(h.value)) return fail("invalid header value");
    // The message framing is the client's own: a caller's length or transfer coding could
    // make the body end somewhere else than the server thinks.
    if (iequals(h.name, "content-length") || iequals(h.name, "transfer-encoding")) continue;
    headers.push_back(h);
  }

  // Method, body and headers are working copies because a redirect may rewrite them for the next
  // hop while the caller's request stays as it was.
  std::string method = request.method;
  std::optional<std::string> body = request.body;
  std::string url = request.url;
  std::vector<std::string> chain;  // URLs requested so far; the first is the URL as first sent

  for (;;) {
    auto parts = parse_url(url);
    if (!parts) return fail(parts.error());
    if (parts->scheme != "http" && parts->scheme != "https") {
      return fail("unsupported URL scheme \"" + parts->scheme + "\" (only http and https)");
    }
    if (!parts->host) return fail("invalid URL: no host");

    const auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // The cast drops fractions, so 0.4 ms left becomes 0, which CURLOPT_TIMEOUT_MS would take as
    // "no limit". This test keeps that value from reaching libcurl; it also means that a request
    // with the default timeout of 0 fails before connecting.
    if (remaining.count() <= 0) return fail(timeout_text(request.timeout));

    // A new handle per hop starts with no options set, so a dropped body or an old method cannot
    // linger from the previous hop. Open connections are still reused through the share.
    Easy easy(curl_easy_init());
    if (!easy) return fail("could not start the request");
    CURL* e = easy.get();
    Hop hop(request.body_limit);

    curl_easy_setopt(e, CURLOPT_SHARE, impl_->share);
    curl_easy_setopt(e, CURLOPT_URL, parts->text.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // libcurl must not follow by itself: each target has to pass same_host_redirect_policy first,
    // and CURLINFO_REDIRECT_URL reports the target that was not followed.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // Keeps libcurl from using signals for its timeouts, which do not suit a process with several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPIDLE, 15L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPINTVL, 15L);
    curl_easy_setopt(e, CURLOPT_MAXAGE_CONN, 90L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // Without this, a proxy's answer to CONNECT would reach on_header, and its "200" would set
    // final_headers before the real server had said anything.
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, hop.errbuf.data());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &hop);

    // libcurl reads the lower-case http_proxy only; the upper-case form is honoured too.
    if (parts->scheme == "http" && std::getenv("http_proxy") == nullptr) {
      // An http_proxy that is set but empty still counts as set and keeps HTTP_PROXY from being
      // used.
      if (const char* p = std::getenv("HTTP_PROXY"); p != nullptr && *p != '\0') {
        curl_easy_setopt(e, CURLOPT_PROXY, p);
      }
    }

    if (method == "HEAD") {
      // Tells libcurl not to wait for a body that a HEAD answer does not have. A body given with
      // HEAD is not sent.
      curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
      if (body) {
        // The explicit size lets the body hold zero bytes. POSTFIELDS keeps only the pointer, so
        // the string must stay unchanged until curl_easy_perform returns.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, body->data());
      }
      // Setting POSTFIELDS makes libcurl send POST, so the method is named for everything but a
      // plain GET: a PUT with a body, or a GET with one, needs its own name on the request line.
      if (method != "GET" || body) curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    Slist list;
    bool has_content_type = false, has_expect = false;
    auto append = [&list](const std::string& line) {
      // On failure the old list is untouched and still owned. On success the returned head is
      // usually the same pointer, so ownership is released before the reset; otherwise the reset
      // would free the list just extended.
      curl_slist* next = curl_slist_append(list.get(), line.c_str());
      if (next != nullptr) {
        (void)list.release();
        list.reset(next);
      }
      return next != nullptr;
    };
    for (const auto& h : headers) {
      has_content_type = has_content_type || iequals(h.name, "content-type");
      has_expect = has_expect || iequals(h.name, "expect");
      // "Name;" is how libcurl sends a header with an empty value.
      if (!append(h.value.empty() ? h.name + ";" : h.name + ": " + h.value)) {
        return fail("out of memory");
      }
    }
    // No "Expect: 100-continue" round trip, and no form content type made up by libcurl.
    if (!has_expect && !append("Expect:")) return fail("out of memory");
    // A name with a bare colon makes libcurl leave that header out, unlike the "Name;" form above.
    if (body && !has_content_type && !append("Content-Type:")) return fail("out of memory");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, list.get());

    const CURLcode rc = curl_easy_perform(e);
    // An error after the final headers, such as a full reader, a lost connection or a timeout in
    // the body, falls through and yields an answer with what was read.
    if (rc != CURLE_OK && !hop.final_headers) {
      if (rc == CURLE_OPERATION_TIMEDOUT) return fail(timeout_text(request.timeout));
      std::string text = hop.errbuf[0] != '\0' ? std::string(hop.errbuf.data())
                                                : std::string(curl_easy_strerror(rc));
      return fail(describe(std::move(text), *parts));
    }
    // From here on the answer is in; a failure while reading its body only ends the body.
    long status = hop.status;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    // Added before the policy is asked, so the chain already counts the request just made and its
    // first entry is the original URL.
    chain.push_back(parts->text);

    char* target = nullptr;
    if (is_followed_status(status) && hop.saw_location &&
        curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target != nullptr) {
      // The target, made absolute by libcurl, belongs to the handle, which is destroyed at the end
      // of this pass, so it is copied. A refused target fails the whole request instead of
      // returning the 3xx answer.
      std::string next(target);
      if (auto decision = same_host_redirect_policy(next, chain); !decision) {
        return fail("error following redirect: " + decision.error());
      }
      // 303 turns every method but HEAD into GET; 301 and 302 turn POST into GET.
      if ((status == 303 && method != "HEAD") || ((status == 301 || status == 302) &&
                                                  method == "POST")) {
        // A POST answered with 302 goes on as a GET without body or content type. A PUT answered
        // with 302, or any method answered with 307 or 308, is repeated unchanged.
        method = "GET";
        body.reset();
        std::erase_if(headers, [](const Header& h) { return iequals(h.name, "content-type"); });
      }
      url = std::move(next);
      continue;
    }
    return Response{status, hop.reader.finish()};
  }
}

}  // namespace cvl::http
