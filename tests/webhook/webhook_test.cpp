// send_webhook through the dispatcher against a loopback stand-in for a webhook endpoint.
#include <gtest/gtest.h>

#include <string>

#include "support/loopback_http.hpp"
#include "support/command_test.hpp"
#include "webhook/webhook.hpp"

namespace cvl::webhook {
// Sends webhooks to a local HTTP server and checks both sides: the request that arrived and the
// answer or error the command gives back. The fixture takes register_commands as a template
// argument, so the function must be declared before it. The fixture's server gives one fixed
// answer and keeps a log of requests; the shortening test starts a server for each case because
// status and body vary.
void register_commands(Dispatcher& d);
namespace {

using test::answering;
using test::LoopbackServer;

struct Webhook : test::CommandTest<register_commands> {
  LoopbackServer server = answering(200, "ok");
};

TEST_F(Webhook, BodyForEachCombinationOfImageAndText) {
  struct Case {
    Json extra;
    std::string body;
  };
  const std::vector<Case> cases = {
      {Json::object(), R"({"source":"corvalinth-screen-capture"})"},
      {{{"image", "data:image/png;base64,AAAA"}},
       R"({"image":"data:image/png;base64,AAAA","source":"corvalinth-screen-capture"})"},
      {{{"ocrText", "l\u00ednea 1\n\"dos\""}},
       "{\"ocr_text\":\"l\u00ednea 1\\n\\\"dos\\\"\",\"source\":\"corvalinth-screen-capture\"}"},
      {{{"image", "data:image/png;base64,AAAA"}, {"ocrText", "t"}},
       R"({"image":"data:image/png;base64,AAAA","ocr_text":"t","source":"corvalinth-screen-capture"})"},
      // Given but empty is still given; null is absent.
      {{{"image", ""}, {"ocrText", nullptr}}, R"({"image":"","source":"corvalinth-screen-capture"})"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Json args = cases[i].extra;
    args["url"] = server.url("/in");
    auto a = h.call("send_webhook", args);
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(a.text, R"({"status":200,"body":"ok"})");
    // The log grows over the whole loop, so request i belongs to case i only while each call sends
    // exactly one request.
    auto req = server.requests().at(i);
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.target, "/in");
    EXPECT_EQ(req.all("content-type"), std::vector<std::string>{"application/json"});
    EXPECT_EQ(req.body, cases[i].body);
  }
}

TEST_F(Webhook, AuthHeaderOnlyWhenNameAndValueAreBothGiven) {
  struct Case {
    Json auth;
    bool sent;
  };
  const std::vector<Case> cases = {
      {{{"authHeader", "X-Key"}}, false},
      {{{"authValue", "secret"}}, false},
      {{{"authHeader", "X-Key"}, {"authValue", "   "}}, false},
      {{{"authHeader", "  "}, {"authValue", "secret"}}, false},
      {{{"authHeader", " X-Key "}, {"authValue", "  secret  "}}, true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Json args = cases[i].auth;
    // The spaces around the address must be trimmed, or no case would reach the server.
    args["url"] = " " + server.url() + " ";
    ASSERT_TRUE(h.call("send_webhook", args).ok);
    auto req = server.requests().at(i);
    if (cases[i].sent) {
      // Name and value arrive trimmed, and comparing the whole list also shows that the header was
      // sent once.
      EXPECT_EQ(req.all("x-key"), std::vector<std::string>{"secret"});
      // After the content type.
      EXPECT_LT(req.raw.find("Content-Type: application/json"), req.raw.find("X-Key: secret"));
    } else {
      EXPECT_TRUE(req.all("x-key").empty()) << i;
    }
  }
}

TEST_F(Webhook, BadHeadersAndUrlsFailWithTheClientsText) {
  // A line break inside the value would start a second header, X-B. The call must fail before a
  // request is sent, and its error must not repeat the value.
  auto a = h.call("send_webhook",
                  {{"url", server.url()}, {"authHeader", "X-Key"}, {"authValue", "a\r\nX-B: c"}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.error.find("X-B"), std::string::npos) << a.error;
  EXPECT_TRUE(server.requests().empty());

  EXPECT_EQ(h.call("send_webhook", {{"url", " \t "}}).error, "URL del webhook vac\u00eda");
  auto f = h.call("send_webhook", {{"url", "file:///etc/passwd"}});
  EXPECT_FALSE(f.ok);
  // A passwd file normally has a root entry, so finding this word would mean that file content got
  // into the error.
  EXPECT_EQ(f.error.find("root"), std::string::npos);
  EXPECT_FALSE(h.call("send_webhook", {{"image", "x"}}).ok);
}

TEST_F(Webhook, AnswersAreShortenedToFiveHundredCharacters) {
  std::string c500;
  // Each round adds two characters but three UTF-8 bytes, giving 500 characters in 750 bytes. A
  // limit counted in bytes would cut this text.
  for (int i = 0; i < 250; ++i) c500 += "\u00f1a";
  struct Case {
    int status;
    std::string body;
    bool ok;
    std::string text;
  };
  const std::vector<Case> cases = {
      {200, c500, true, c500},
      {200, c500 + "z", true, c500 + "\u2026"},
      {201, "", true, ""},
      // The 8,192-byte read limit marks the answer cut even when it is short in characters.
      {200, std::string(8192, 'a'), true, std::string(500, 'a') + "\u2026"},
      {401, "unauthorized", false, "HTTP 401 \u2014 unauthorized"},
      {500, std::string(9000, 'e'), false, "HTTP 500 \u2014 " + std::string(500, 'e') + "\u2026"},
  };
  for (const auto& c : cases) {
    LoopbackServer s = answering(c.status, c.body);
    auto a = h.call("send_webhook", {{"url", s.url()}});
    // Status 201 still counts as success, while 401 and 500 turn the status and the shortened body
    // into the error text.
    ASSERT_EQ(a.ok, c.ok) << a.error;
    if (c.ok) {
      EXPECT_EQ(a.value["status"], c.status);
      EXPECT_EQ(a.value["body"], c.text);
    } else {
      EXPECT_EQ(a.error, c.text);
    }
  }
}

TEST(WebhookPayload, KeysInAlphabeticalOrder) {
  EXPECT_EQ(webhook_payload("i", "o"),
            R"({"image":"i","ocr_text":"o","source":"corvalinth-screen-capture"})");
}

}  // namespace
}  // namespace cvl::webhook
