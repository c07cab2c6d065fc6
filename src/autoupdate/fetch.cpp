/*
 * Performs one blocking GET and returns the whole body in memory, or an error text. fetch
 * configures a new handle and runs it; libcurl hands each piece of data to on_write, which
 * enforces the size limit, appends to the body in Transfer and reports progress. Transfer also
 * carries the reason for a deliberate stop back to fetch, since libcurl itself would only report a
 * write error. The callbacks run on the calling thread, inside fetch.
 */
#include "autoupdate/fetch.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace cvl::autoupdate {
namespace {

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

// libcurl's global setup must not race with itself, so the first caller performs it and concurrent
// callers wait.
void ensure_global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  CURL* curl = nullptr;
  const FetchOptions* options = nullptr;
  const FetchProgress* progress = nullptr;
  std::vector<std::uint8_t> body;
  bool started = false;
  bool too_big = false;

  // Reached from the first accepted chunk and again after the transfer, which covers an empty
  // body; the flag keeps the notification to one. libcurl gives -1 for an unknown length, passed
  // on as nullopt.
  void start() {
    if (started) return;
    started = true;
    if (progress && progress->started) {
      curl_off_t len = -1;
      curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
      progress->started(len >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(len))
                                 : std::nullopt);
    }
  }
};

size_t on_write(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  long status = 0;
  curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
  // Claiming the bytes as consumed lets the transfer end normally, so fetch can report the HTTP
  // status instead of a write error.
  if (status >= 400) return n;  // an error page: read and dropped
  if (!t->started) {
    curl_off_t len = -1;
    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
    // An announced length over the limit stops the transfer before any byte is kept and before
    // started is called.
    if (len > 0 && static_cast<std::uint64_t>(len) > t->options->max_bytes) {
      t->too_big = true;
      return 0;
    }
    t->start();
  }
  // The length may be absent, so the real size is checked too. With a limit of 1000, chunks of 600
  // and 500 stop at the second (1100); exactly 1000 is accepted. Returning 0 for a non-empty chunk
  // makes libcurl abort.
  if (t->body.size() + n > t->options->max_bytes) {
    t->too_big = true;
    return 0;
  }
  t->body.insert(t->body.end(), data, data + n);
  if (t->progress && t->progress->chunk) t->progress->chunk(n);
  return n;
}

}  // namespace

Result<std::vector<std::uint8_t>> fetch(const std::string& url, const FetchOptions& options,
                                        const FetchProgress* progress) {
  ensure_global_init();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return fail("no se pudo preparar la conexión");
  Transfer t;
  t.curl = curl.get();
  t.options = &options;
  t.progress = progress;
  char errbuf[CURL_ERROR_SIZE] = {0};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect to plain http fails the transfer, even when the first address was http.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.ca_file.empty()) {
    // Only this CA: the bundle and the folder of system roots are both set aside.
    curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
  }
  // Keeps libcurl from using signals for timeouts, which is unsuitable in a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
  if (options.total_timeout.count() > 0) {
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout.count()));
  }
  // A transfer that stalls (under 1 byte/s for a minute) ends.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  if (!options.user_agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, options.user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_write);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);

  CURLcode rc = curl_easy_perform(c);
  // Tested before rc, because the abort from on_write also shows up there as a generic failure.
  if (t.too_big) return fail("la respuesta supera el tamaño permitido");
  if (rc != CURLE_OK) {
    // The buffer stays empty when libcurl has no detail to add; the general text for the code is
    // used then.
    std::string text = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    return fail("error de red: " + text);
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status >= 300) return fail("el servidor respondió HTTP " + std::to_string(status));
  t.start();
  if (progress && progress->finished) progress->finished();
  // A member of a local is not moved implicitly, so without std::move the whole body would be
  // copied.
  return std::move(t.body);
}

}  // namespace cvl::autoupdate
