// Commands of the HTTP module: the flow HTTP request, built on the shared client.
#include "core/command.hpp"
#include "http/flow_request.hpp"

namespace cvl::http {

// The optional arguments other than "headers" stay unset when absent, so flow_http_request can
// tell "not given" from "empty" and choose the method, time limit and kind of body itself. Missing
// headers become an empty map, as that field is not optional.
void register_commands(Dispatcher& d) {
  d.on_record("flow_http_request", [](Ctx&, Args& a) -> Result<OrderedJson> {
    FlowRequestArgs args;
    args.url = CVL_TRY(a.get<std::string>("url"));
    args.method = CVL_TRY(a.opt<std::string>("method"));
    args.headers = CVL_TRY(a.opt<std::map<std::string, std::string>>("headers")).value_or(
        std::map<std::string, std::string>{});
    args.body = CVL_TRY(a.opt<std::string>("body"));
    args.multipart_fields = CVL_TRY(a.opt<std::map<std::string, std::string>>("multipartFields"));
    args.multipart_image = CVL_TRY(a.opt<std::string>("multipartImage"));
    args.timeout_secs = CVL_TRY(a.opt<std::uint64_t>("timeoutSecs"));
    return flow_http_request(args);
  });
}

}  // namespace cvl::http
