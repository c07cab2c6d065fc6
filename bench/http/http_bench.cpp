// The shared client against a loopback server: a small request on a pooled connection, a
// 2 MiB answer read with the flow step's 1 MiB limit, and a multipart form around a 4 MB image.
#include <benchmark/benchmark.h>

#include <string>

#include "http/client.hpp"
#include "http/flow_request.hpp"
#include "support/loopback_http.hpp"

namespace {

using cvl::test::Conn;
using cvl::test::http_response;
using cvl::test::LoopbackServer;
using cvl::test::RawRequest;

// Requests go through the process-wide client to a server in the same process, so the figures hold
// client and loopback cost but no real network. The multipart benchmark opens no connection and
// times only the assembly of the body.
void BM_SmallRequestPooled(benchmark::State& state) {
  LoopbackServer s([](const RawRequest&, Conn& c) { c.send(http_response(200, "ok")); });
  cvl::http::Request r;
  r.url = s.url();
  r.timeout = std::chrono::seconds(10);
  r.body_limit = 8192;
  for (auto _ : state) {
    auto a = cvl::http::shared_http_client().send(r);
    if (!a) state.SkipWithError(a.error().c_str());
  }
}
BENCHMARK(BM_SmallRequestPooled)->Unit(benchmark::kMicrosecond);

void BM_LimitedRead2MiBAt1MiB(benchmark::State& state) {
  // Built once, 2,097,152 bytes of body plus headers. The handler captures it by reference, so it
  // is declared before the server and destroyed after it.
  const std::string big = http_response(200, std::string(2 << 20, 'x'));
  LoopbackServer s([&](const RawRequest&, Conn& c) { c.send(big); });
  cvl::http::Request r;
  r.url = s.url();
  r.timeout = std::chrono::seconds(10);
  r.body_limit = cvl::http::kFlowBodyLimit;
  for (auto _ : state) {
    auto a = cvl::http::shared_http_client().send(r);
    // An answer that arrives whole counts as a failure too, since then the limit was not applied
    // and the time would mean something else.
    if (!a || !a->body.truncated) state.SkipWithError("unexpected answer");
  }
}
BENCHMARK(BM_LimitedRead2MiBAt1MiB)->Unit(benchmark::kMillisecond);

void BM_MultipartBody4MB(benchmark::State& state) {
  std::vector<cvl::http::FormPart> parts = {
      {"note", std::nullopt, std::nullopt, "hello"},
      {"image", "captura.png", "image/png", std::string(4'000'000, '\x89')}};
  for (auto _ : state) {
    // A new boundary is made on each pass, so its cost is part of the figure.
    auto body = cvl::http::build_multipart_body(parts, cvl::http::make_multipart_boundary());
    benchmark::DoNotOptimize(body);
  }
}
BENCHMARK(BM_MultipartBody4MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
