// The region session's commands, the crops and the clipboard copies.
#include <algorithm>
#include <iterator>
#include <thread>

#include "capture/data_url.hpp"
#include "imaging/decode.hpp"
#include "platform/display.hpp"
#include "platform/screen_grab.hpp"
#include "region/crop.hpp"
#include "region/overlay.hpp"
#include "region/portal.hpp"
#include "region/region.hpp"
#include "region/warm_up.hpp"

namespace cvl::region {
namespace {

// The monitor under the point, else the primary one.
Result<platform::Monitor> platform_monitor_at(std::int32_t x, std::int32_t y) {
  auto monitors = CVL_TRY(platform::list_monitors());
  for (const auto& m : monitors) {
    if (m.contains(x, y)) return m;
  }
  for (const auto& m : monitors) {
    if (m.primary) return m;
  }
  return fail("No se encontró el monitor primario");
}

// A fresh picture of monitor `id` of the shell's list, cropped by the rule. Only the clamped
// rectangle is grabbed: the result is the same as cropping the whole monitor's picture.
Result<Json> capture_region_at(ShellApi& shell, std::uint32_t id, CropRect r) {
  auto monitors = CVL_TRY(shell.monitors());
  if (id >= monitors.size()) return fail("monitor " + std::to_string(id) + " no encontrado");
  const ShellMonitor& chosen = monitors[id];
  auto [px, py] = overlay_capture_point(chosen);
  auto target = CVL_TRY(platform_monitor_at(px, py));
  const CropRect c = clamp_crop(target.width, target.height, r);
  auto grabber = CVL_TRY(platform::ScreenGrabber::create());
  auto pixels = CVL_TRY(grabber.grab({target.x + static_cast<std::int32_t>(c.x),
                                      target.y + static_cast<std::int32_t>(c.y), c.width, c.height}));
  auto url = CVL_TRY(capture::encode_png_data_url(pixels));
  return Json(capture::CaptureImage{std::move(url), chosen.scale}.to_json());
}

bool is_png(const std::vector<std::uint8_t>& bytes) {
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  return bytes.size() > sizeof kSignature && std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin());
}

// Any image behind a PNG data URL, onto the clipboard as a PNG other programs can paste. The
// image is decoded here (it must be whole and readable); PNG bytes then go to the clipboard as
// they came, so no paste ever decodes or encodes anything on the main thread.
Status copy_image(ShellApi& shell, std::string_view data_url) {
  auto bytes = CVL_TRY(capture::decode_png_data_url(data_url));
  auto image = CVL_TRY(imaging::decode_image_limited(bytes));
  if (is_png(bytes)) return shell.clipboard_set_png(std::move(bytes));
  return shell.clipboard_set_png(CVL_TRY(capture::encode_png(image)));
}

}  // namespace

void register_commands(Dispatcher& d) {
  d.on_value("open_region_overlay", [](Ctx& ctx, Args& a) -> Result<Json> {
    const bool legacy = CVL_TRY(a.get<bool>("legacy"));
    const bool coords = CVL_TRY(a.get<bool>("coords"));
    const bool text = CVL_TRY(a.opt<bool>("text")).value_or(false);
    auto& flags = ctx.states.get<RegionSession>();
    flags.region_text_requested.store(text && !coords);
    if (flags.region_text_requested.load() && !flags.ocr_warmup_started.exchange(true)) start_text_warm_up();
    if (coords || legacy) {
      CVL_TRY_VOID(open_overlay_windows(ctx, coords));
      return Json(nullptr);
    }
    // The desktop's own selection tool where the desktop offers it, else our overlay.
    if (auto portal = flags.find_portal ? flags.find_portal() : nullptr) {
      CVL_TRY_VOID(open_portal_region(ctx, *portal));
    } else {
      CVL_TRY_VOID(open_overlay_windows(ctx, false));
    }
    return Json(nullptr);
  });

  d.on_value("get_pending_capture", [](Ctx& ctx, Args& a) -> Result<Json> {
    auto id = CVL_TRY(a.get<std::string>("id"));
    auto v = ctx.states.get<PendingCapture>().get(id);
    return v ? Json(std::move(*v)) : Json(nullptr);
  });

  d.on_value("finish_region", [](Ctx& ctx, Args& a) -> Result<Json> {
    auto data_url = CVL_TRY(a.get<std::string>("dataUrl"));
    auto given = CVL_TRY(a.opt<double>("scale"));
    const double scale = given && *given > 0 ? *given : 1.0;
    auto sent = emit_region_result(ctx.shell, ctx.states, data_url, scale);
    close_overlay_windows(ctx.shell, ctx.states);
    clear_pending_captures(ctx.states);
    if (!sent) return fail(sent.error());
    return Json(nullptr);
  });

  d.on_value("finish_region_coords", [](Ctx& ctx, Args& a) -> Result<Json> {
    auto id = CVL_TRY(a.get<std::uint32_t>("id"));
    auto x = CVL_TRY(a.get<std::uint32_t>("x"));
    auto y = CVL_TRY(a.get<std::uint32_t>("y"));
    auto w = CVL_TRY(a.get<std::uint32_t>("w"));
    auto h = CVL_TRY(a.get<std::uint32_t>("h"));
    // A failed sending leaves the overlays up, so the user can try again.
    CVL_TRY_VOID(emit_region_coords(ctx.shell, ctx.states, id, x, y, w, h));
    close_overlay_windows(ctx.shell, ctx.states);
    clear_pending_captures(ctx.states);
    return Json(nullptr);
  });

  d.on_value("cancel_region", [](Ctx& ctx, Args&) -> Result<Json> {
    cancel_region_session(ctx.shell, ctx.states);
    return Json(nullptr);
  });

  d.on_value("region_in_progress", [](Ctx& ctx, Args&) -> Result<Json> {
    return Json(region_in_progress(ctx.states));
  });

  d.on_value("crop_image", [](Ctx& ctx, Args& a) -> Result<Json> {
    auto data_url = CVL_TRY(a.get<std::string>("dataUrl"));
    CropRect r;
    r.x = CVL_TRY(a.get<std::uint32_t>("x"));
    r.y = CVL_TRY(a.get<std::uint32_t>("y"));
    r.width = CVL_TRY(a.get<std::uint32_t>("width"));
    r.height = CVL_TRY(a.get<std::uint32_t>("height"));
    // The frozen screen of the running selection is decoded already.
    if (auto* pending = ctx.states.find<PendingCapture>()) {
      if (auto frozen = pending->decoded_for(data_url)) {
        return Json(CVL_TRY(capture::encode_png_data_url(crop_pixels(*frozen, r))));
      }
    }
    return Json(CVL_TRY(crop_data_url(data_url, r)));
  });

  d.on_value("capture_region_at", [](Ctx& ctx, Args& a) -> Result<Json> {
    auto id = CVL_TRY(a.get<std::uint32_t>("id"));
    CropRect r;
    r.x = CVL_TRY(a.get<std::uint32_t>("x"));
    r.y = CVL_TRY(a.get<std::uint32_t>("y"));
    r.width = CVL_TRY(a.get<std::uint32_t>("w"));
    r.height = CVL_TRY(a.get<std::uint32_t>("h"));
    return capture_region_at(ctx.shell, id, r);
  });

  d.on_value("copy_image", [](Ctx& ctx, Args& a) -> Result<Json> {
    auto data_url = CVL_TRY(a.get<std::string>("dataUrl"));
    CVL_TRY_VOID(copy_image(ctx.shell, data_url));
    return Json(nullptr);
  });

  d.on_value("copy_text", [](Ctx& ctx, Args& a) -> Result<Json> {
    auto text = CVL_TRY(a.get<std::string>("text"));
    CVL_TRY_VOID(ctx.shell.clipboard_set_text(std::move(text)));
    return Json(nullptr);
  });

  // Whether window `main` goes out of the way while a selection is made; this module's flag,
  // so this module's command.
  d.on_value("set_hide_on_capture", [](Ctx& ctx, Args& a) -> Result<Json> {
    bool value = CVL_TRY(a.get<bool>("value"));
    ctx.states.get<RegionSession>().hide_on_capture.store(value);
    return Json(nullptr);
  });
}

}  // namespace cvl::region
