// flow_http_request through the dispatcher against loopback servers.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "capture/data_url.hpp"
#include "http/flow_request.hpp"
#include "support/loopback_http.hpp"
#include "support/command_test.hpp"

namespace cvl::http {
// Declared outside the unnamed namespace on purpose: inside it, this would name a different
// function, local to this file, and linking would fail.
void register_commands(Dispatcher& d);
namespace {

using test::answering;
using test::Conn;
using test::http_response;
using test::LoopbackServer;
using test::RawRequest;

// GoogleTest builds a new fixture for each test, so `ok_server` starts without requests and index
// 0 is the test's own first one.
struct FlowRequest : test::CommandTest<register_commands> {
  LoopbackServer ok_server = answering(200, "ok");
};

TEST_F(FlowRequest, InputErrorsAnswerFlowErrTextsAndSendNothing) {
  struct Case {
    Json args;
    std::string error;
  };
  // The method is upper-cased but not trimmed before it is checked, so " get" is reported as "
  // GET". An empty method is an error, while a missing one means POST. The image error comes
  // without a flowErr code.
  const std::vector<Case> cases = {
      {{{"url", "   "}}, "flowErr:emptyUrl:"},
      {{{"url", ""}, {"method", "get"}}, "flowErr:emptyUrl:"},
      {{{"url", ok_server.url()}, {"method", " get"}}, "flowErr:badMethod: GET"},
      {{{"url", ok_server.url()}, {"method", ""}}, "flowErr:badMethod:"},
      {{{"url", ok_server.url()}, {"method", "po st"}}, "flowErr:badMethod:PO ST"},
      {{{"url", ok_server.url()}, {"method", "caf\u00e9"}}, "flowErr:badMethod:CAF\u00c9"},
      {{{"url", ok_server.url()}, {"multipartImage", "data:image/jpeg;base64,AAAA"}},
       "data URL PNG inv\u00e1lida"},
  };
  for (const auto& c : cases) {
    auto a = h.call("flow_http_request", c.args);
    EXPECT_FALSE(a.ok) << c.args.dump();
    EXPECT_EQ(a.error, c.error);
  }
  // The server was reachable in most of the cases, so an empty list shows that input is checked
  // before anything is sent.
  EXPECT_TRUE(ok_server.requests().empty());
}

TEST_F(FlowRequest, ArgumentTypesAreChecked) {
  // In turn: no url, a url that is no string, a header value and a form field that are no strings,
  // and a timeout that is no whole number.
  for (Json args : {Json{{"method", "GET"}}, Json{{"url", 5}},
                    Json{{"url", "http://127.0.0.1/"}, {"headers", {{"a", 1}}}},
                    Json{{"url", "http://127.0.0.1/"}, {"multipartFields", {{"a", true}}}},
                    Json{{"url", "http://127.0.0.1/"}, {"timeoutSecs", 1.5}}}) {
    auto a = h.call("flow_http_request", args);
    EXPECT_FALSE(a.ok);
    EXPECT_TRUE(a.error.starts_with("invalid args `")) << a.error;
  }
}

TEST_F(FlowRequest, UnusableUrlsAreUnreachableAndFilesAreNeverRead) {
  // These texts are not blank, so they pass the empty-URL check and fail later, as unreachable.
  for (std::string url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "not a url", "http://"}) {
    auto a = h.call("flow_http_request", {{"url", url}, {"method", "GET"}});
    ASSERT_FALSE(a.ok) << url;
    EXPECT_TRUE(a.error.starts_with("flowErr:unreachable:")) << a.error;
    // Some reason must follow the code; the prefix alone would tell the user nothing.
    EXPECT_GT(a.error.size(), std::string("flowErr:unreachable:").size());
    EXPECT_EQ(a.error.find("root:"), std::string::npos);
  }
}

TEST_F(FlowRequest, MethodUrlHeadersAndJsonBody) {
  // Spaces around the URL, header names and header values are trimmed. A header whose name or
  // value is then blank is left out instead of failing the request.
  auto a = h.call("flow_http_request",
                  {{"url", "  " + ok_server.url("/hook?x=1") + "\t"},
                   {"method", "put"},
                   {"headers", {{" X-Token ", "  abc  "}, {"X-Blank", "   "}, {"  ", "v"}}},
                   {"body", R"({"a":1})"}});
  ASSERT_TRUE(a.ok) << a.error;
  // The whole text is compared, so the order of the keys is fixed too. 1024 KB is the 1 MiB body
  // limit.
  EXPECT_EQ(a.text, R"({"status":200,"body":"ok","truncated":false,"limitKb":1024})");
  auto req = ok_server.requests().at(0);
  EXPECT_TRUE(req.raw.starts_with("PUT /hook?x=1 HTTP/1.1\r\n"));
  EXPECT_EQ(req.header("x-token"), "abc");
  EXPECT_TRUE(req.all("x-blank").empty());
  // No content type was given, so the body gets the JSON default.
  EXPECT_EQ(req.all("content-type"), std::vector<std::string>{"application/json"});
  EXPECT_EQ(req.body, R"({"a":1})");

  // No method: POST. A caller's content type wins over the JSON default, in any case.
  ASSERT_TRUE(h.call("flow_http_request", {{"url", ok_server.url()},
                                           {"headers", {{"content-TYPE", "text/plain"}}},
                                           {"body", "hi"}})
                  .ok);
  // The server keeps the requests of earlier calls, so the second call is found at index 1 and the
  // third at 2.
  req = ok_server.requests().at(1);
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.all("content-type"), std::vector<std::string>{"text/plain"});
  EXPECT_EQ(req.body, "hi");

  // No body at all.
  ASSERT_TRUE(h.call("flow_http_request", {{"url", ok_server.url()}, {"method", "get"}}).ok);
  req = ok_server.requests().at(2);
  EXPECT_EQ(req.method, "GET");
  // The JSON default depends on there being a body, so a plain GET carries no content type.
  EXPECT_TRUE(req.all("content-type").empty());
  EXPECT_TRUE(req.body.empty());
}

TEST_F(FlowRequest, HeaderInjectionIsRefusedAndNothingIsSent) {
  // Trimming touches only the ends, so line breaks inside a name or value remain and must be
  // refused, as must a space within a name and a control character.
  for (Json headers : {Json{{"X-A", "1\r\nX-Injected: yes"}}, Json{{"X-A", "1\nX-Injected: 2"}},
                       Json{{"X-A\r\nX-Injected", "3"}}, Json{{"Bad Name", "4"}},
                       Json{{"X-A", "\u0001"}}}) {
    auto a = h.call("flow_http_request", {{"url", ok_server.url()}, {"headers", headers}});
    ASSERT_FALSE(a.ok) << headers.dump();
    EXPECT_TRUE(a.error.starts_with("flowErr:unreachable:")) << a.error;
  }
  EXPECT_TRUE(ok_server.requests().empty());
}

TEST_F(FlowRequest, MultipartFormHasItsPartsBoundaryAndOneContentType) {
  std::vector<std::uint8_t> png;
  // Every byte value occurs once, including NUL, CR and LF, so a step that treats the image as
  // text would show. The counter is an int because a std::uint8_t wraps at 255 and the loop would
  // not end.
  for (int i = 0; i < 256; ++i) png.push_back(static_cast<std::uint8_t>(i));
  const std::string data_url = "data:image/png;base64," + capture::base64_encode(png);
  auto a = h.call("flow_http_request",
                  {{"url", ok_server.url()},
                   {"headers", {{"Content-Type", "application/json"}, {"X-K", "v"}}},
                   {"body", "ignored"},
                   {"multipartFields", {{"note", "hola \u00f1"}, {"empty", ""}}},
                   {"multipartImage", data_url}});
  ASSERT_TRUE(a.ok) << a.error;
  auto req = ok_server.requests().at(0);
  auto types = req.all("content-type");
  ASSERT_EQ(types.size(), 1u);  // the caller's own content type is replaced, not repeated
  std::smatch m;
  // Four groups of 16 hex digits and three hyphens give 4 * 16 + 3 = 67 characters. `m` points
  // into `types[0]`, so that string must stay alive and unchanged until the group is copied.
  ASSERT_TRUE(std::regex_match(types[0], m,
                               std::regex("multipart/form-data; boundary=([0-9a-f]{16}-[0-9a-f]{"
                                          "16}-[0-9a-f]{16}-[0-9a-f]{16})")))
      << types[0];
  const std::string b = m[1];
  EXPECT_EQ(b.size(), 67u);
  EXPECT_EQ(req.header("x-k"), "v");
  // The length counts the bytes of the finished form, with boundaries and part headers included.
  EXPECT_EQ(req.header("content-length"), std::to_string(req.body.size()));
  // The field parts come first, "empty" before "note" although given the other way round, and the
  // image is last. An empty field still gets its part, and the given "body" appears nowhere.
  const std::string expected =
      "--" + b + "\r\nContent-Disposition: form-data; name=\"empty\"\r\n\r\n\r\n" +  //
      "--" + b + "\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhola \u00f1\r\n" +
      "--" + b +
      "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"captura.png\"\r\n"
      "Content-Type: image/png\r\n\r\n" +
      std::string(png.begin(), png.end()) + "\r\n--" + b + "--\r\n";
  EXPECT_EQ(req.body, expected);

  // A new boundary for every request.
  ASSERT_TRUE(h.call("flow_http_request", {{"url", ok_server.url()}, {"multipartImage", data_url}}).ok);
  auto second = ok_server.requests().at(1);
  // The first boundary must not come back, and the image alone is enough to get a form.
  EXPECT_EQ(second.header("content-type").find(b), std::string::npos);
  EXPECT_NE(second.body.find("name=\"image\"; filename=\"captura.png\""), std::string::npos);
  EXPECT_EQ(second.body.find("form-data; name=\"note\""), std::string::npos);
}

TEST_F(FlowRequest, EmptyFormIsAnEmptyBodyWithTheMultipartType) {
  // The mere presence of multipartFields selects the form, so "x" is dropped. With no parts, not
  // even a closing boundary is written.
  auto a = h.call("flow_http_request",
                  {{"url", ok_server.url()}, {"multipartFields", Json::object()}, {"body", "x"}});
  ASSERT_TRUE(a.ok) << a.error;
  auto req = ok_server.requests().at(0);
  EXPECT_TRUE(req.header("content-type").starts_with("multipart/form-data; boundary="));
  EXPECT_EQ(req.header("content-length"), "0");
  EXPECT_TRUE(req.body.empty());
}

TEST_F(FlowRequest, FieldNamesCannotAddPartHeaders) {
  auto a = h.call("flow_http_request",
                  {{"url", ok_server.url()},
                   {"multipartFields", {{"a\"\r\nContent-Type: text/html\r\n\r\nx", "v"}}}});
  ASSERT_TRUE(a.ok) << a.error;
  const std::string body = ok_server.requests().at(0).body;
  // The quote, CR and LF are percent-encoded, so the name stays inside its quotes on one line, and
  // the blank line after it is the one that starts the value.
  EXPECT_NE(body.find("name=\"a%22%0D%0AContent-Type: text/html%0D%0A%0D%0Ax\"\r\n\r\nv\r\n"),
            std::string::npos)
      << body;
}

TEST_F(FlowRequest, AnswersOutside2xxBecomeHttpTexts) {
  std::string long_body;
  for (int i = 0; i < 1000; ++i) long_body += "\u00e9\u00e8x";  // 3,000 characters
  struct Case {
    int status;
    std::string body;
    std::string error;
  };
  std::string first500;
  // 166 rounds of three characters make 498, and two more make 500. The cut counts characters, not
  // bytes: 500 bytes would hold only 300 of them.
  for (int i = 0; i < 166; ++i) first500 += "\u00e9\u00e8x";
  first500 += "\u00e9\u00e8";
  // With an empty body the dash and the space after it remain.
  const std::vector<Case> cases = {
      {404, long_body, "HTTP 404 \u2014 " + first500},
      {500, "", "HTTP 500 \u2014 "},
      {302, "moved", "HTTP 302 \u2014 moved"},  // a redirect without Location is an answer
  };
  for (const auto& c : cases) {
    LoopbackServer s = answering(c.status, c.body);
    auto a = h.call("flow_http_request", {{"url", s.url()}});
    ASSERT_FALSE(a.ok);
    EXPECT_EQ(a.error, c.error);
  }
}

TEST_F(FlowRequest, LargeAndEmptyAnswers) {
  // Twice the limit, exactly the limit and one byte less. An answer of exactly 1 MiB is complete
  // but still reported as truncated.
  for (auto [size, truncated] : {std::pair{std::size_t{2} << 20, true},
                                 std::pair{std::size_t{1} << 20, true},
                                 std::pair{(std::size_t{1} << 20) - 1, false}}) {
    LoopbackServer s = answering(200, std::string(size, 'q'));
    auto a = h.call("flow_http_request", {{"url", s.url()}});
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(a.value["body"].get<std::string>().size(), std::min<std::size_t>(size, 1 << 20));
    EXPECT_EQ(a.value["truncated"], truncated);
    EXPECT_EQ(a.value["limitKb"], 1024);
  }
  // A 204 answer has no body and here no Content-Length either, so the client must finish without
  // waiting for one.
  LoopbackServer s([](const RawRequest&, Conn& c) { c.send("HTTP/1.1 204 No Content\r\n\r\n"); });
  auto a = h.call("flow_http_request", {{"url", s.url()}, {"method", "DELETE"}});
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.text, R"({"status":204,"body":"","truncated":false,"limitKb":1024})");
}

TEST_F(FlowRequest, TimeLimitEndsASilentServer) {
  // The server stays silent far longer than the one second allowed, so the time limit is what ends
  // the call.
  LoopbackServer s([](const RawRequest&, Conn& c) { c.wait_ms(10000); });
  auto a = h.call("flow_http_request", {{"url", s.url()}, {"timeoutSecs", 1}});
  ASSERT_FALSE(a.ok);
  EXPECT_TRUE(a.error.starts_with("flowErr:unreachable:Timeout")) << a.error;
}

TEST_F(FlowRequest, RefusedRedirectsAreUnreachable) {
  LoopbackServer s([](const RawRequest&, Conn& c) {
    // Same host, but another scheme and port, which the redirect rule refuses.
    c.send(http_response(301, "", "Location: https://127.0.0.1:1/x\r\n"));
  });
  auto a = h.call("flow_http_request", {{"url", s.url("/a?token=s3cret")}});
  ASSERT_FALSE(a.ok);
  EXPECT_TRUE(a.error.starts_with("flowErr:unreachable:")) << a.error;
  // This tells the refusal apart from a failed connection to port 1, which would carry the same
  // unreachable code.
  EXPECT_NE(a.error.find("redirect bloqueado"), std::string::npos) << a.error;
  EXPECT_EQ(a.error.find("s3cret"), std::string::npos) << a.error;
}

}  // namespace
}  // namespace cvl::http
