// A real agent client: the official MCP TypeScript SDK (tests/mcp/client) connects to the server
// with the token, initialises, lists the tools this test set and calls tools that this test
// answers in place of the front end.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "mcp_test_support.hpp"
#include "support/temp_dir.hpp"

// Runs a Node script as a child process against an MCP server started by this test, and plays the
// front end for it. The script receives the URL, token, expected tools and image through its
// environment; its tool calls arrive here as events and are answered until it exits. The test then
// requires exit status 0, the success line in the log and exactly the expected calls in order.
extern char** environ;

namespace cvl::mcp::test {
namespace {

namespace fs = std::filesystem;

// A 1x1 PNG.
constexpr const char* kPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

TEST(AgentClient, OfficialSdkOverStreamableHttp) {
  const char* src = std::getenv("CVL_SOURCE_DIR");
  ASSERT_NE(src, nullptr) << "CVL_SOURCE_DIR is set by CTest";
  fs::path dir = fs::path(src) / "tests/mcp/client";
  ASSERT_TRUE(fs::exists(dir / "node_modules/@modelcontextprotocol/sdk/package.json"))
      << "the client's npm packages are missing: run scripts/setup";

  // Both limits are 20 s, so a relayed call that gets no answer gives up well within the 60 s
  // allowed for the whole client.
  McpHarness m(RelayLimits{20s, 20s});
  Json tools = Json::parse(R"([
    {"name":"echo","description":"Repeats its words","inputSchema":{"type":"object","properties":{"words":{"type":"string"}},"required":["words"]}},
    {"name":"snapshot","description":"An image of a capture","inputSchema":{"type":"object","properties":{"captureId":{"type":"string"}}}},
    {"name":"broken","description":"Always fails","inputSchema":{"type":"object"}}])");
  // Set before the server starts, so the client's first listing already has them.
  ASSERT_TRUE(m.h.call("mcp_set_tools", {{"tools", tools}}).ok);
  auto port = m.start();

  cvl::test::TempDir tmp("cvl-mcp-client");
  auto log = (tmp / "client.log").string();
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
  env_strings.push_back("MCP_URL=http://127.0.0.1:" + std::to_string(port) + "/mcp");
  env_strings.push_back(std::string("MCP_TOKEN=") + kToken);
  env_strings.push_back("MCP_EXPECTED_TOOLS=" + tools.dump());
  env_strings.push_back(std::string("MCP_PNG=") + kPng);
  std::vector<char*> envp;
  // Taken only after the last push_back, since growing the vector can move the strings and leave
  // these pointers dangling.
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Actions run in order in the child. The change of directory lets node find the script by its
  // bare name and resolve packages from there.
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Standard error shares the log's open file and offset, so the two streams do not overwrite each
  // other.
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  std::string script = "agent_client.mjs";
  char node[] = "node";
  char* argv[] = {node, script.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "node", &fa, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&fa);
  ASSERT_EQ(rc, 0) << "node could not be started";

  std::vector<std::string> tools_called;
  int status = 0;
  bool ended = false;
  m.serve_front_end(
      [&](const Json& event) -> std::optional<std::pair<bool, std::string>> {
        // Each answer is a success flag and a payload text. Any tool other than the first two is
        // refused, which is how "broken" fails.
        auto tool = event["tool"].get<std::string>();
        tools_called.push_back(tool);
        if (tool == "echo") return std::pair{true, Json{{"echo", event["args"]["words"]}}.dump()};
        if (tool == "snapshot") {
          Json answer{{"captureId", event["args"]["captureId"]}, {"width", 1}, {"height", 1},
                      {"_image", {{"data", kPng}, {"mimeType", "image/png"}}}};
          return std::pair{true, answer.dump()};
        }
        return std::pair{false, std::string("No hay ninguna captura abierta.")};
      },
      [&] {
        // A successful waitpid collects the child and fills in status. After that the pid must not
        // be waited for or killed again, which "ended" guards.
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        return ended;
      },
      60s);
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    // Does not return, so the checks below still print the client's log.
    ADD_FAILURE() << "the agent client did not finish within 60 s";
  }
  auto output = cvl::test::read_file(log);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_NE(output.find("agent client: all checks passed"), std::string::npos) << output;
  // Only the three calls reached the front end: the refused client sent nothing through.
  EXPECT_EQ(tools_called, (std::vector<std::string>{"echo", "snapshot", "broken"}));
}

}  // namespace
}  // namespace cvl::mcp::test
