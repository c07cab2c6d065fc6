// The pure rules of the Ollama module: host normalisation, loopback hosts, the repeated-line
// cleaner, the vision rule and the model order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ollama/ollama.hpp"

namespace cvl::ollama {
namespace {

TEST(NormalizeOllamaHost, TrimsDropsSlashesAndAddsHttp) {
  struct Case {
    std::optional<std::string> in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "http://localhost:11434"},
      {"", "http://localhost:11434"},
      {" \t\n", "http://localhost:11434"},
      {"  http://127.0.0.1:11434///  ", "http://127.0.0.1:11434"},
      {"myhost:11434", "http://myhost:11434"},
      {"https://gpu.lan/", "https://gpu.lan"},
      {"///", "http://"},
      {"HTTP://X", "HTTP://X"},
      {"file:///etc/passwd", "file:///etc/passwd"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_ollama_host(c.in), c.out) << c.in.value_or("-");
}

TEST(IsLoopbackHost, KnowsThisMachinesNames) {
  for (const char* h : {"127.0.0.1", "127.255.0.9", "[::1]", "::1", "localhost", "LocalHost",
                        "api.localhost", "a.b.LOCALHOST"}) {
    EXPECT_TRUE(is_loopback_host(h)) << h;
  }
  // Near misses: "mylocalhost" shows that a suffix needs the dot before "localhost", and
  // "localhost.example" that the name must end there. An empty host is not loopback.
  for (const char* h : {"128.0.0.1", "10.0.0.1", "[::2]", "localhost.example", "mylocalhost",
                        "example.com", "", "[fe80::1]"}) {
    EXPECT_FALSE(is_loopback_host(h)) << h;
  }
}

// A run of equal lines keeps its first three; the fourth and later ones give way to a single
// notice.
TEST(CollapseRepeatedLines, KeepsThreeAndOneNotice) {
  const std::string notice =
      "\u2026 (el modelo repiti\u00f3 la l\u00ednea anterior muchas veces; salida recortada)";
  std::string ten;
  // The text ends in a newline, yet the expected result does not: lines are joined again with "\n"
  // between them and none after the last.
  for (int i = 0; i < 10; ++i) ten += "same line\n";
  struct Case {
    std::string in, out;
  };
  // The final newline closes a line and does not start another, so five newlines are five blank
  // lines and come back joined by four. In the "x" case the blank line restarts the count: two
  // lines before it, then five after it, of which three stay and the notice follows.
  const std::vector<Case> cases = {
      {ten, "same line\nsame line\nsame line\n" + notice},
      {"a\na\na", "a\na\na"},
      {"a\na\na\na", "a\na\na\n" + notice},
      {"a\r\nb\r\nc", "a\nb\nc"},
      {"a\nb\na\nb", "a\nb\na\nb"},
      // Blank lines are never collapsed and end a run.
      {"\n\n\n\n\n", "\n\n\n\n"},
      {"  \n  \n  \n  \n  ", "  \n  \n  \n  \n  "},
      {"x\nx\n\nx\nx\nx\nx\nx", "x\nx\n\nx\nx\nx\n" + notice},
      {"", ""},
      {"one", "one"},
  };
  for (const auto& c : cases) EXPECT_EQ(collapse_repeated_lines(c.in), c.out) << c.in;
}

// Either source is enough: a marker in the name decides with no families at all, and one matching
// family decides for a name without a marker. Both are matched without regard to case.
TEST(ModelSupportsVision, NameMarkersThenFamilies) {
  struct Case {
    std::string name;
    std::vector<std::string> families;
    bool vision;
  };
  // The two "llama3:8b" rows differ only in "clip", so the family list alone turns the answer;
  // plain "llama" beside it does not prevent a match.
  const std::vector<Case> cases = {
      {"LLaVA:13b", {}, true},
      {"Qwen2.5-VL:7b", {}, true},
      {"gemma3:4b", {}, true},
      {"deepseek-ocr", {}, true},
      {"llama3:8b", {"llama"}, false},
      {"llama3:8b", {"llama", "clip"}, true},
      {"custom", {"MLLAMA"}, true},
      {"custom", {"Vision-Encoder"}, true},
      {"mistral:7b", {}, false},
      {"", {}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(model_supports_vision(c.name, c.families), c.vision) << c.name;
}

TEST(ModelsFromTags, ReadsEntriesLeniently) {
  Json tags = Json::parse(R"({"models":[
    {"name":"zeta-vision","size":10},
    {"name":"alpha","size":-1,"details":{"families":["llama",3,"x"]}},
    {"name":"beta-llava","size":2.5},
    7,
    {"name":5,"size":18446744073709551615},
    {"name":"alph","size":1}
  ]})");
  auto models = models_from_tags(tags);
  // Six entries in, six models out: the bare 7 is not dropped but becomes a model with an empty
  // name, which keeps the indexes below in step with the input.
  ASSERT_EQ(models.size(), 6u);
  // A size that is not a non-negative integer reads as 0, here -1 and further down 2.5, while the
  // largest 64-bit value survives whole.
  EXPECT_EQ(models[1].size, 0u);
  EXPECT_EQ(models[1].families, (std::vector<std::string>{"llama", "x"}));
  EXPECT_EQ(models[2].size, 0u);
  EXPECT_EQ(models[3].name, "");
  EXPECT_EQ(models[4].name, "");
  EXPECT_EQ(models[4].size, 18446744073709551615ull);
  sort_ollama_models(models);
  std::vector<std::string> names;
  for (const auto& m : models) names.push_back(m.name);
  // Models with vision come first, then the others, each group by name. Empty names sort ahead of
  // the rest of their group, and "alph" precedes "alpha" because a prefix sorts first.
  EXPECT_EQ(names, (std::vector<std::string>{"beta-llava", "zeta-vision", "", "", "alph", "alpha"}));
  // A wrong shape, be it an object in place of the list or an array at the top, gives an empty
  // list and no exception.
  EXPECT_TRUE(models_from_tags(Json::parse(R"({"models":{}})")).empty());
  EXPECT_TRUE(models_from_tags(Json::parse("[1]")).empty());
}

// The comparison is on the full text, so a new field, a changed default or another key order fails
// here. Keys come out in alphabetical order.
TEST(DescribeRequestBody, IsTheExactJsonText) {
  EXPECT_EQ(describe_request_body("llava", "Describe", "QUJD", std::nullopt),
            R"({"images":["QUJD"],"model":"llava","options":{"num_predict":2048},)"
            R"("prompt":"Describe","stream":false})");
  // The temperature passes through a 32-bit float, so 0.7 is written as the nearest float widened
  // back to double.
  EXPECT_EQ(describe_request_body("m", "p\n\"q\"", "", 0.7),
            R"({"images":[""],"model":"m","options":{"num_predict":2048,)"
            R"("temperature":0.699999988079071},"prompt":"p\n\"q\"","stream":false})");
  // 1e39 is beyond the largest float (about 3.4e38) and turns into infinity, which JSON cannot
  // hold and which is written as null.
  EXPECT_EQ(describe_request_body("m", "\u00bfqu\u00e9?", "x", 1e39),
            "{\"images\":[\"x\"],\"model\":\"m\",\"options\":{\"num_predict\":2048,"
            "\"temperature\":null},\"prompt\":\"\u00bfqu\u00e9?\",\"stream\":false}");
  // Zero is a real temperature and must be sent; only nullopt leaves the key out.
  EXPECT_NE(describe_request_body("m", "p", "x", 0.0).find("\"temperature\":0.0"),
            std::string::npos);
}

}  // namespace
}  // namespace cvl::ollama
