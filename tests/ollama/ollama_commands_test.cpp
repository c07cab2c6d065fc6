// ollama_status and ollama_describe through the dispatcher, against a loopback stand-in for
// an Ollama server.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/loopback_http.hpp"
#include "ollama/ollama.hpp"
#include "support/command_test.hpp"

namespace cvl::ollama {
// Declared outside the unnamed namespace so that it names the command module's function; inside,
// it would declare a separate one local to this file. The fixture below takes it as a template
// argument.
void register_commands(Dispatcher& d);
namespace {

using test::Conn;
using test::LoopbackServer;
using test::RawRequest;

using OllamaCommands = test::CommandTest<register_commands>;

// Gives a fixed answer labelled as JSON. A test that wants another content type calls
// test::answering directly.
LoopbackServer answering(int status, std::string body) {
  return test::answering(status, std::move(body), "Content-Type: application/json\r\n");
}

// Covers both directions of one call: what goes out to the server, and how the model's text is
// tidied on the way back. The host carries blanks and a trailing slash on purpose, yet the request
// target must have a single slash.
TEST_F(OllamaCommands, DescribeSendsTheExactBodyAndCleansTheAnswer) {
  std::string ten;
  // The doubled backslashes put JSON escapes into the body, so the command sees real CR LF line
  // ends only after parsing.
  for (int i = 0; i < 10; ++i) ten += "loop\\r\\n";
  LoopbackServer s = answering(200, R"({"response":"  \n)" + ten + R"(end  ","done":true})");
  auto a = h.call("ollama_describe", {{"model", "llava:7b"},
                                      {"prompt", "Describe"},
                                      {"dataUrl", "data:image/png;base64,iVBORw0KGgo="},
                                      {"host", " " + s.origin() + "/ "},
                                      {"temperature", 0.7}});
  ASSERT_TRUE(a.ok) << a.error;
  // Ten equal lines shrink to three and a notice, the carriage returns are gone, the outer blanks
  // are trimmed, and the text after the repetition is kept.
  EXPECT_EQ(a.value,
            "loop\nloop\nloop\n\u2026 (el modelo repiti\u00f3 la l\u00ednea anterior muchas "
            "veces; salida recortada)\nend");
  auto reqs = s.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].target, "/api/generate");
  EXPECT_EQ(reqs[0].all("content-type"), std::vector<std::string>{"application/json"});
  // The image is sent without its data URL prefix. The temperature passes through single
  // precision, so 0.7 goes out as the nearest float, 0.699999988079071. The comparison is on exact
  // text, so key order counts too.
  EXPECT_EQ(reqs[0].body,
            R"({"images":["iVBORw0KGgo="],"model":"llava:7b","options":{"num_predict":2048,)"
            R"("temperature":0.699999988079071},"prompt":"Describe","stream":false})");
}

// An error member wins over both the status and a response beside it, even when it is null. A
// string is shown as it is, an object by its message, or written out as JSON if it has none.
// Without an error member, a body lacking a string response is quoted with its status.
TEST_F(OllamaCommands, DescribeErrorTable) {
  struct Case {
    int status;
    std::string body;
    std::string error;
  };
  // Longer than the quoted excerpt may be: the last case expects 2000 of these 3000 characters.
  const std::string big(3000, 'x');
  const std::vector<Case> cases = {
      {404, R"({"error":"model x not found"})", "Ollama: model x not found"},
      {200, R"({"error":{"message":"boom"}})", "Ollama: boom"},
      {500, R"({"error":{"code":7}})", R"(Ollama: {"code":7})"},
      {500, R"({"error":null,"response":"hi"})", "Ollama: null"},
      {500, R"({"response":"hi"})",
       "Ollama devolvi\u00f3 una respuesta inesperada (HTTP 500).\n\n{\"response\":\"hi\"}"},
      {200, R"({"response":5})",
       "Ollama devolvi\u00f3 una respuesta inesperada (HTTP 200).\n\n{\"response\":5}"},
      {200, "  not json \n",
       "Ollama devolvi\u00f3 una respuesta inesperada (HTTP 200).\n\nnot json"},
      {502, big, "Ollama devolvi\u00f3 una respuesta inesperada (HTTP 502).\n\n" +
                     std::string(2000, 'x')},
  };
  for (const auto& c : cases) {
    // A new server for each case, since each one gives a single fixed answer.
    LoopbackServer s = answering(c.status, c.body);
    auto a = h.call("ollama_describe", {{"model", "m"},
                                        {"prompt", "p"},
                                        {"dataUrl", "data:image/png;base64,AAAA"},
                                        {"host", s.origin()}});
    ASSERT_FALSE(a.ok) << c.body;
    EXPECT_EQ(a.error, c.error);
  }
}

TEST_F(OllamaCommands, DescribeSurvivesAnErrorNestedWithoutBound) {
  // A hostile server's error value nested a million deep: answered as an unexpected answer,
  // never written back out recursively.
  const std::string deep = R"({"error":)" + std::string(1'000'000, '[') +
                           std::string(1'000'000, ']') + "}";
  // The body is 2,000,010 bytes, below the four megabyte limit, so it is the depth that is tested
  // and not the size.
  LoopbackServer s = answering(500, deep);
  auto a = h.call("ollama_describe", {{"model", "m"},
                                      {"prompt", "p"},
                                      {"dataUrl", "data:image/png;base64,AAAA"},
                                      {"host", s.origin()}});
  ASSERT_FALSE(a.ok);
  // Only the opening is compared, and the failure message is cut to 80 characters so that the
  // brackets don't flood the log.
  EXPECT_TRUE(a.error.starts_with("Ollama devolvi\u00f3 una respuesta inesperada (HTTP 500).")) << a.error.substr(0, 80);
}

TEST_F(OllamaCommands, DescribeAnswersOverFourMegabytesAreCut) {
  // At 5,000,015 bytes the body is over the limit whether a megabyte is counted as 1,000,000 or
  // 1,048,576. The call then reports an error instead of handing back the part that was read.
  std::string huge = R"({"response":")" + std::string(5'000'000, 'a') + R"("})";
  LoopbackServer s = answering(200, huge);
  auto a = h.call("ollama_describe", {{"model", "m"},
                                      {"prompt", "p"},
                                      {"dataUrl", "data:image/png;base64,AAAA"},
                                      {"host", s.origin()}});
  EXPECT_EQ(a.error, "la respuesta de Ollama supera 4 MB y se cort\u00f3");
}

TEST_F(OllamaCommands, DescribeRefusesABadDataUrlBeforeSending) {
  LoopbackServer s = answering(200, R"({"response":"x"})");
  // In turn: nothing at all, a prefix without its comma, another image type, and an upper-case
  // scheme, which shows that the prefix is matched case-sensitively.
  for (std::string url : {"", "data:image/png;base64", "data:image/jpeg;base64,AAAA",
                          "DATA:image/png;base64,AAAA"}) {
    auto a = h.call("ollama_describe",
                    {{"model", "m"}, {"prompt", "p"}, {"dataUrl", url}, {"host", s.origin()}});
    EXPECT_EQ(a.error, "data URL PNG inv\u00e1lida") << url;
  }
  // Has to be checked before the next call, which is accepted and may reach the server.
  EXPECT_TRUE(s.requests().empty());
  // Exactly the prefix is long enough: the image is then empty and nothing is decoded.
  auto a = h.call("ollama_describe", {{"model", "m"},
                                      {"prompt", "p"},
                                      {"dataUrl", "data:image/png;base64,"},
                                      {"host", s.origin()}});
  EXPECT_TRUE(a.ok) << a.error;
}

// A file address must fail as an unreachable server. The password file of a Unix system names
// root, so that word in the error would show that the file had been read.
TEST_F(OllamaCommands, DescribeReportsUnreachableServersAndNeverReadsFiles) {
  auto a = h.call("ollama_describe", {{"model", "m"},
                                      {"prompt", "p"},
                                      {"dataUrl", "data:image/png;base64,AAAA"},
                                      {"host", "file:///etc/passwd"}});
  ASSERT_FALSE(a.ok);
  EXPECT_TRUE(a.error.starts_with("No se pudo contactar a Ollama: ")) << a.error;
  EXPECT_EQ(a.error.find("root"), std::string::npos);

  // The data URL is bad as well, so this also shows that the missing argument is reported first.
  auto m = h.call("ollama_describe", {{"prompt", "p"}, {"dataUrl", "x"}});
  EXPECT_FALSE(m.ok);
  EXPECT_NE(m.error.find("`model`"), std::string::npos) << m.error;
}

// Models that can see come first, and within them beta-llava precedes zeta although the server
// listed it last. Zeta qualifies by its clip family; beta-llava has no families and qualifies by
// its name. The raw text is compared so that the order of keys is covered too.
TEST_F(OllamaCommands, StatusListsModelsVisionFirst) {
  LoopbackServer s = answering(200, R"({"models":[
      {"name":"zeta","size":3,"details":{"families":["llama","clip"]}},
      {"name":"alpha","size":1,"details":{"families":["llama"]}},
      {"name":"beta-llava","size":2}]})");
  auto a = h.call("ollama_status", {{"host", s.origin()}});
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.text, R"({"running":true,"models":[)"
                    R"({"name":"beta-llava","size":2,"families":[],"supports_vision":true},)"
                    R"({"name":"zeta","size":3,"families":["llama","clip"],"supports_vision":true},)"
                    R"({"name":"alpha","size":1,"families":["llama"],"supports_vision":false}]})");
  // Using at() makes the test fail with an exception, not undefined behaviour, if no request
  // arrived.
  EXPECT_EQ(s.requests().at(0).method, "GET");
  EXPECT_EQ(s.requests().at(0).target, "/api/tags");
}

// A valid list counts as running even with status 500, while a body that isn't JSON means not
// running, with the parser's message as the error.
TEST_F(OllamaCommands, StatusLooksAtTheBodyNotTheStatus) {
  {
    LoopbackServer s = answering(500, R"({"models":[]})");
    auto a = h.call("ollama_status", {{"host", s.origin()}});
    EXPECT_EQ(a.text, R"({"running":true,"models":[]})");
  }
  {
    LoopbackServer s = test::answering(404, "404 page not found");
    auto a = h.call("ollama_status", {{"host", s.origin()}});
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.value["running"], false);
    EXPECT_EQ(a.value["models"], Json::array());
    const std::string e = a.value["error"];
    EXPECT_NE(e.find("parse error at line 1, column"), std::string::npos) << e;
  }
  {
    // 614,400 blanks exceed the 524,288 bytes of 512 KB, so the size is reported and not a parse
    // error, despite status 200.
    LoopbackServer s = answering(200, std::string(600 * 1024, ' '));
    auto a = h.call("ollama_status", {{"host", s.origin()}});
    EXPECT_EQ(a.value["error"],
              "la lista de modelos de Ollama supera 512 KB: \u00bfes de verdad un Ollama el "
              "host configurado?");
  }
}

// A server that can't be reached is a normal answer here: the call succeeds and carries the reason
// in its error field. Only an argument of the wrong type makes the call itself fail.
TEST_F(OllamaCommands, StatusNeverFailsButForAMistypedHost) {
  auto f = h.call("ollama_status", {{"host", "file:///etc/passwd"}});
  ASSERT_TRUE(f.ok);
  EXPECT_TRUE(f.text.starts_with(R"({"running":false,"models":[],"error":")")) << f.text;
  EXPECT_EQ(f.value["error"].get<std::string>().find("root"), std::string::npos);

  auto bad = h.call("ollama_status", {{"host", 5}});
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(bad.error.find("`host`"), std::string::npos) << bad.error;
}

TEST_F(OllamaCommands, StatusGivesUpOnASilentLoopbackServerAfterAboutASecond) {
  // The server stays silent for 10 s, well past the upper bound below, so a result within the
  // bounds must come from the client's own timeout.
  LoopbackServer s([](const RawRequest&, Conn& c) { c.wait_ms(10000); });
  const auto t0 = std::chrono::steady_clock::now();
  auto a = h.call("ollama_status", {{"host", s.origin()}});
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - t0)
                      .count();
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.value["running"], false);
  EXPECT_NE(a.value["error"].get<std::string>().find("Timeout"), std::string::npos);
  // The loopback limit is 1.2 s; anything near the 5 s of other hosts would be wrong.
  EXPECT_GE(ms, 1100);
  // The bounds are loose on both sides of the limit, to allow for timer rounding below and a busy
  // machine above.
  EXPECT_LT(ms, 4000);
}

}  // namespace
}  // namespace cvl::ollama
