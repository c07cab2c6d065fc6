// The flow file commands; each runs on the blocking pool (the dispatcher's table says so).
#include "core/command.hpp"
#include "flows/file_actions.hpp"

namespace cvl::flows {

// Each handler returns at its first argument that cannot be read, before any file is touched. The
// path rule is applied inside the called functions, not here, and success answers null.
void register_commands(Dispatcher& d) {
  d.on_value("save_text", [](Ctx&, Args& a) -> Result<Json> {
    auto path = CVL_TRY(a.get<std::string>("path"));
    auto content = CVL_TRY(a.get<std::string>("content"));
    CVL_TRY_VOID(save_text(path, content));
    return Json(nullptr);
  });
  d.on_value("save_flow_image", [](Ctx&, Args& a) -> Result<Json> {
    auto path = CVL_TRY(a.get<std::string>("path"));
    auto data_url = CVL_TRY(a.get<std::string>("dataUrl"));
    CVL_TRY_VOID(save_flow_image(path, data_url));
    return Json(nullptr);
  });
  d.on_value("append_text", [](Ctx&, Args& a) -> Result<Json> {
    auto path = CVL_TRY(a.get<std::string>("path"));
    auto content = CVL_TRY(a.get<std::string>("content"));
    // An absent separator is passed on as such; append_text picks the default, while an explicit
    // empty string joins the texts directly.
    auto separator = CVL_TRY(a.opt<std::string>("separator"));
    CVL_TRY_VOID(append_text(path, content, separator));
    return Json(nullptr);
  });
}

}  // namespace cvl::flows
