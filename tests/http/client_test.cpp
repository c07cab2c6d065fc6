// The shared client against loopback servers started by the test.
#include "http/client.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <string>

#include "support/loopback_http.hpp"

namespace cvl::http {
namespace {

using test::Conn;
using test::http_response;
using test::LoopbackServer;
using test::RawRequest;
using namespace std::chrono_literals;

// The defaults, a 1 MiB body limit and 10 s, are wide enough that only tests passing their own
// values meet them.
Request get(std::string url, std::size_t limit = 1 << 20, std::chrono::milliseconds t = 10s) {
  Request r;
  r.method = "GET";
  r.url = std::move(url);
  r.timeout = t;
  r.body_limit = limit;
  return r;
}

// Serves /hop/N as a redirect to /hop/N+1 up to /hop/`last`, which answers "done".
LoopbackServer::Handler hop_chain(int last) {
  // "/hop/" is five characters, so "/hop/7" gives 7. std::stoi throws on a target without a
  // number, so requests must start at /hop/N. `last` is captured by value because the handler
  // outlives this call.
  return [last](const RawRequest& req, Conn& c) {
    int n = std::stoi(req.target.substr(5));
    if (n < last) {
      c.send(http_response(302, "", "Location: /hop/" + std::to_string(n + 1) + "\r\n"));
    } else {
      c.send(http_response(200, "done"));
    }
  };
}

TEST(SharedHttpClient, IsOneClientForEveryCaller) {
  // Comparing addresses shows that both calls return the same object, not two equal ones.
  EXPECT_EQ(&shared_http_client(), &shared_http_client());
}

TEST(SharedHttpClient, TenRedirectsAreFollowedAndAnEleventhFailsTheRequest) {
  {
    // /hop/0 to /hop/9 redirect, which makes ten redirects, and /hop/10 answers: eleven requests
    // in all.
    LoopbackServer s(hop_chain(10));
    auto r = shared_http_client().send(get(s.url("/hop/0")));
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body.text, "done");
    EXPECT_EQ(s.requests().size(), 11u);
  }
  {
    // Here /hop/10 redirects too. That is the eleventh redirect, so the request fails although
    // /hop/11 would have answered.
    LoopbackServer s(hop_chain(11));
    auto r = shared_http_client().send(get(s.url("/hop/0")));
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().find("demasiados redirects"), std::string::npos) << r.error();
    EXPECT_EQ(s.requests().size(), 11u);  // the eleventh target is never asked for
  }
}

TEST(SharedHttpClient, RedirectsToAnotherHostAreRefusedWithoutPathOrQuery) {
  // Lives outside the loop so that it records requests from both rounds; the last check relies on
  // that.
  LoopbackServer other([](const RawRequest&, Conn& c) { c.send(http_response(200, "other")); },
                       "127.0.0.2");
  // One target is another loopback address, the other a host name. Both carry a path and a query
  // that must not show up in the error.
  for (std::string target : {"http://127.0.0.2:" + std::to_string(other.port()) + "/x?k=v",
                             "http://localhost:" + std::to_string(other.port()) + "/x?k=v"}) {
    LoopbackServer s([&](const RawRequest&, Conn& c) {
      c.send(http_response(302, "", "Location: " + target + "\r\n"));
    });
    auto r = shared_http_client().send(get(s.url("/secret/path?token=abc123")));
    ASSERT_FALSE(r.has_value()) << target;
    // The message names scheme and host on both sides; the port of the first URL is left out as
    // well.
    EXPECT_NE(r.error().find("redirect bloqueado: http://127.0.0.1 \u2192 http://"),
              std::string::npos)
        << r.error();
    // "token" and "/secret" come from the URL first asked for, "k=v" from the redirect target, so
    // both sides are checked for leaks.
    EXPECT_EQ(r.error().find("token"), std::string::npos) << r.error();
    EXPECT_EQ(r.error().find("/secret"), std::string::npos) << r.error();
    EXPECT_EQ(r.error().find("k=v"), std::string::npos) << r.error();
  }
  // An error alone would not prove this: the target must not have been contacted before the
  // refusal.
  EXPECT_TRUE(other.requests().empty());
}

TEST(SharedHttpClient, SeeOtherTurnsAPostIntoAGetWithoutBody) {
  LoopbackServer s([](const RawRequest& req, Conn& c) {
    if (req.target == "/form") {
      // A relative Location is resolved against the current URL, so "done" seen from /form becomes
      // /done.
      c.send(http_response(303, "", "Location: done\r\n"));
    } else {
      // Echoing method and body lets the single text "GET:" prove both that the method changed and
      // that the body is gone.
      c.send(http_response(200, req.method + ":" + req.body));
    }
  });
  Request r = get(s.url("/form"));
  r.method = "POST";
  r.body = "payload";
  r.headers = {{"Content-Type", "text/plain"}};
  auto a = shared_http_client().send(r);
  ASSERT_TRUE(a.has_value()) << a.error();
  EXPECT_EQ(a->body.text, "GET:");
  auto reqs = s.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1].target, "/done");
  // The Content-Type described the dropped body, so it must not travel on with the GET.
  EXPECT_TRUE(reqs[1].all("content-type").empty());
}

TEST(SharedHttpClient, OnlyHttpAndHttpsAreSpoken) {
  for (std::string url : {"file:///etc/passwd", "ftp://127.0.0.1/", "gopher://127.0.0.1/",
                          "dict://127.0.0.1:1/", "not a url", "http://"}) {
    auto r = shared_http_client().send(get(url));
    ASSERT_FALSE(r.has_value()) << url;
    // "root:" is how a Unix password file usually begins; finding it would mean that the file had
    // been read.
    EXPECT_EQ(r.error().find("root:"), std::string::npos) << r.error();
    EXPECT_EQ(r.error().find("passwd"), std::string::npos) << r.error();
  }
}

TEST(SharedHttpClient, BodiesAreReadUpToTheLimit) {
  constexpr std::size_t kLimit = 8192;
  struct Case {
    std::size_t size;
    std::size_t kept;
    bool truncated;
  };
  // Reaching the limit counts as truncated even if nothing was cut: 8191 bytes are kept whole and
  // unmarked, 8192 are kept whole but marked, and 16384 are cut to 8192.
  for (Case c : {Case{kLimit - 1, kLimit - 1, false}, Case{kLimit, kLimit, true},
                 Case{2 * kLimit, kLimit, true}, Case{0, 0, false}}) {
    LoopbackServer s([&](const RawRequest&, Conn& conn) {
      conn.send(http_response(200, std::string(c.size, 'a')));
    });
    auto r = shared_http_client().send(get(s.url(), kLimit));
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->body.text.size(), c.kept) << c.size;
    EXPECT_EQ(r->body.truncated, c.truncated) << c.size;
  }
}

TEST(SharedHttpClient, AnEndlessBodyCostsOnlyTheLimit) {
  LoopbackServer s([](const RawRequest&, Conn& c) {
    c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    std::string chunk(4096, 'z');
    char size_line[16];
    // Chunk sizes are written in hexadecimal, so 4096 becomes "1000".
    std::snprintf(size_line, sizeof size_line, "%zx\r\n", chunk.size());
    // The loop ends once the client hangs up. The count is only a backstop, at about 400 MB, and
    // no closing zero-size chunk is sent, so the client cannot see a regular end.
    for (int i = 0; i < 100000 && !c.closed(); ++i) c.send(size_line + chunk + "\r\n");
    c.close();
  });
  // The limit falls inside the third chunk: two chunks give 8192 bytes and 1808 more are taken
  // from the next.
  auto r = shared_http_client().send(get(s.url(), 10000));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->body.text.size(), 10000u);
  EXPECT_TRUE(r->body.truncated);
}

TEST(SharedHttpClient, AResetInTheMiddleOfTheBodyKeepsTheBytesRead) {
  LoopbackServer s([](const RawRequest&, Conn& c) {
    c.send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
    c.send(std::string(300, 'b'));
    c.wait_ms(300);  // let the client take the bytes before the reset
    c.reset();
  });
  auto r = shared_http_client().send(get(s.url()));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body.text, std::string(300, 'b'));
  // `truncated` tells only that the limit was reached, not that the transfer broke off: 300 of the
  // promised 1000 bytes still give false.
  EXPECT_FALSE(r->body.truncated);
}

TEST(SharedHttpClient, AResetBeforeTheAnswerIsAnError) {
  // With no status line received there is nothing to return, unlike a reset in mid-body, which
  // still counts as an answer.
  LoopbackServer s([](const RawRequest&, Conn& c) { c.reset(); });
  auto r = shared_http_client().send(get(s.url("/p?secret=1")));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().find("secret"), std::string::npos) << r.error();
  EXPECT_EQ(r.error().find('\n'), std::string::npos) << r.error();
}

TEST(SharedHttpClient, OneTimeLimitCoversEveryHop) {
  // Each hop answers after 400 ms: alone each is well within 1 s, three are not.
  LoopbackServer s([](const RawRequest& req, Conn& c) {
    // The answers fall due at about 400, 800 and 1200 ms, so the third comes after the 1000 ms
    // limit.
    c.wait_ms(400);
    int n = std::stoi(req.target.substr(5));
    c.send(http_response(302, "", "Location: /hop/" + std::to_string(n + 1) + "\r\n"));
  });
  auto r = shared_http_client().send(get(s.url("/hop/0"), 100, 1000ms));
  ASSERT_FALSE(r.has_value());
  // The chain has no end, so a limit restarted at each hop would fail with the redirect count
  // instead of a timeout.
  EXPECT_NE(r.error().find("Timeout"), std::string::npos) << r.error();
  // An upper bound, because a slow machine may get through fewer hops before time runs out.
  EXPECT_LE(s.requests().size(), 3u);
}

TEST(SharedHttpClient, IdleConnectionsAreReused) {
  LoopbackServer s([](const RawRequest&, Conn& c) { c.send(http_response(200, "k")); });
  // The requests run one after another, so the connection is idle again before the next one needs
  // it.
  for (int i = 0; i < 3; ++i) {
    auto r = shared_http_client().send(get(s.url()));
    ASSERT_TRUE(r.has_value()) << r.error();
  }
  EXPECT_EQ(s.connections(), 1);
}

TEST(SharedHttpClient, ServesManyThreadsAtOnce) {
  // Returning the path makes an answer delivered to the wrong thread visible, since every request
  // uses a different one.
  LoopbackServer s([](const RawRequest& req, Conn& c) { c.send(http_response(200, req.target)); });
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // `t` is copied because the loop changes it while the threads run. The rest is shared by
    // reference, which holds because the threads are joined before those objects go away.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        const std::string path = "/t" + std::to_string(t) + "/" + std::to_string(i);
        auto r = shared_http_client().send(get(s.url(path)));
        if (r && r->status == 200 && r->body.text == path) ++good;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 200);
}

TEST(SharedHttpClient, HeadersAreCheckedSoNoLineBreakCanAddAHeader) {
  LoopbackServer s([](const RawRequest&, Conn& c) { c.send(http_response(200, "")); });
  struct Case {
    std::string name, value;
  };
  // The length 3 is needed: built from the literal alone, the string would stop at the NUL and
  // hold just "v".
  for (Case c : {Case{"X-A", "v\r\nX-Injected: 1"}, Case{"X-A", "v\nX-Injected: 1"},
                 Case{"X-A", std::string("v\0w", 3)}, Case{"X-A\r\nX-Injected", "1"},
                 Case{"X A", "1"}, Case{"X-A:", "1"}, Case{"", "1"}}) {
    Request r = get(s.url());
    r.headers = {{c.name, c.value}};
    auto a = shared_http_client().send(r);
    EXPECT_FALSE(a.has_value()) << c.name;
  }
  // A bad header fails the whole request; it is not dropped while the rest is sent.
  EXPECT_TRUE(s.requests().empty());

  Request ok = get(s.url());
  // The check must not be too strict: tabs and non-ASCII bytes in values are allowed, and a
  // caller's Accept replaces the default instead of joining it.
  ok.headers = {{"X-Tab", "a\tb"}, {"X-Utf8", "\u00f1"}, {"Accept", "text/plain"}};
  ASSERT_TRUE(shared_http_client().send(ok).has_value());
  auto req = s.requests().at(0);
  EXPECT_EQ(req.header("x-tab"), "a\tb");
  EXPECT_EQ(req.header("x-utf8"), "\u00f1");
  EXPECT_EQ(req.all("accept"), std::vector<std::string>{"text/plain"});
}

TEST(SharedHttpClient, SendsHttp11WithAcceptAndWithoutCompressionOrExpect) {
  LoopbackServer s([](const RawRequest&, Conn& c) { c.send(http_response(200, "")); });
  Request r = get(s.url("/x"));
  r.method = "PUT";
  r.body = std::string(2 << 20, 'p');  // large enough for libcurl's own 100-continue
  // The caller's length is wrong on purpose. The client must send the real one, 2097152, or a
  // server would stop reading the body after 5 bytes.
  r.headers = {{"Content-Type", "text/plain"}, {"Content-Length", "5"}};
  ASSERT_TRUE(shared_http_client().send(r).has_value());
  auto req = s.requests().at(0);
  EXPECT_TRUE(req.raw.starts_with("PUT /x HTTP/1.1\r\n")) << req.raw.substr(0, 40);
  EXPECT_EQ(req.all("accept"), std::vector<std::string>{"*/*"});
  EXPECT_TRUE(req.all("accept-encoding").empty());
  EXPECT_TRUE(req.all("expect").empty());
  EXPECT_EQ(req.all("content-length"), std::vector<std::string>{std::to_string(2 << 20)});
  EXPECT_EQ(req.body.size(), std::size_t{2} << 20);
}

}  // namespace
}  // namespace cvl::http
