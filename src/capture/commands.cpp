// The capture commands: monitor list, monitor captures, the chooser's scale and the program in
// front.
#include "capture/monitors.hpp"
#include "core/command.hpp"
#include "platform/foreground.hpp"

namespace cvl::capture {
namespace {

// A failed capture keeps its error text, so the caller sees the capture's own reason.
Result<Json> answer(Result<CaptureImage> r) {
  if (!r) return fail(r.error());
  return Json(r->to_json());
}

}  // namespace

void register_commands(Dispatcher& d) {
  d.on_record("list_monitors", [](Ctx&, Args&) -> Result<OrderedJson> {
    auto monitors = CVL_TRY(platform::list_monitors());
    // Starting from an array makes an empty monitor list answer [] rather than null.
    OrderedJson out = OrderedJson::array();
    for (const auto& m : monitors) out.push_back(monitor_info_json(m));
    return out;
  });

  d.on_value("capture_monitor", [](Ctx&, Args& a) -> Result<Json> {
    auto id = CVL_TRY(a.get<std::uint32_t>("id"));
    return answer(capture_monitor_by_id(id));
  });

  d.on_value("capture_primary", [](Ctx&, Args&) -> Result<Json> {
    return answer(capture_primary_monitor());
  });

  d.on_value("capture_current", [](Ctx& ctx, Args& a) -> Result<Json> {
    (void)CVL_TRY(a.get<bool>("legacy"));  // required; both values capture the same way
    auto chosen = CVL_TRY(choose_capture_monitor(ctx.shell));
    // The chosen monitor is passed on as its centre point, not its id; the capture call finds the
    // monitor again from that point.
    auto [cx, cy] = monitor_centre(chosen);
    return answer(capture_monitor_at_point(cx, cy));
  });

  d.on_value("cursor_scale", [](Ctx& ctx, Args&) -> Result<Json> {
    // Uses the same chooser as capture_current, so both commands follow one rule for picking the
    // monitor; nothing is captured here.
    auto chosen = CVL_TRY(choose_capture_monitor(ctx.shell));
    return Json(chosen.scale);
  });

  d.on_value("frontmost_app", [](Ctx&, Args&) -> Result<Json> {
    auto name = platform::foreground_app_name();
    // Having no name is a successful answer of null, not an error.
    return name ? Json(*name) : Json(nullptr);
  });
}

}  // namespace cvl::capture
