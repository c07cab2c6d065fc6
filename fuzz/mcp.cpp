// The agent server's request reader and the JSON-RPC dispatch of what it reads. Tool calls find
// no page to relay to, so they answer at once instead of waiting for one.
#include <cstdint>
#include <string>

#include "core/json_limits.hpp"
#include "mcp/dispatch.hpp"
#include "mcp/http_server.hpp"
#include "support/fake_shell.hpp"

namespace {

struct NoPageShell : cvl::test::FakeShell {
  cvl::Status emit_to(std::string_view, std::string_view, const cvl::Json&) override {
    return cvl::fail("no page");
  }
};

const cvl::Json& tools() {
  static const cvl::Json t = cvl::Json::parse(
      R"([{"name":"capture_screen","description":"d","inputSchema":{"type":"object"}}])");
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static cvl::mcp::McpState state;
  static NoPageShell shell;
  std::string in(reinterpret_cast<const char*>(data), size);
  cvl::mcp::http::Request req;
  std::size_t used = 0;
  std::string_view body = in;
  if (cvl::mcp::http::parse_head(in, req, used) == cvl::mcp::http::HeadParse::Done) {
    if (used > in.size()) __builtin_trap();
    body = std::string_view(in).substr(used);
  }
  cvl::Json message = cvl::parse_outside_json(body);
  if (!message.is_discarded()) (void)cvl::mcp::handle_mcp_request(message, tools(), state, shell);
  return 0;
}
