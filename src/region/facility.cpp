/*
 * Answers page requests about overlays and the clipboard, and starts the early building of the
 * overlay windows. The two overlay operations are answered within call itself, against the shared
 * slots, while the clipboard read goes to a blocking task that calls done later. Creating main
 * sets a timer whose callback runs warm_overlays.
 */
#include "region/facility.hpp"

#include <glib.h>

#include "capture/data_url.hpp"
#include "imaging/decode.hpp"
#include "region/region.hpp"
#include "region/warm_overlays.hpp"

namespace cvl::region {
namespace {

// After the main window, its page's own start-up goes first.
constexpr guint kWarmAfterMainMs = 1500;

class RegionFacility final : public shell::Facility {
 public:
  RegionFacility(ShellApi& shell, Runtime& runtime, std::shared_ptr<OverlaySlots> overlays)
      : shell_(shell), runtime_(runtime), overlays_(std::move(overlays)) {}

  bool handles(std::string_view op) const override {
    return op == "overlay.ready" || op == "overlay.painted" || op == "clipboard.readImage";
  }

  // The last branch takes whatever is not an overlay operation as a clipboard read, so an
  // operation added to handles needs its own branch here.
  void call(const std::string& label, const std::string& op, const Json& args,
            shell::FacilityDone done) override {
    if (op == "overlay.ready") {
      done(overlay_page_ready(*overlays_, label));
    } else if (op == "overlay.painted") {
      const auto it = args.find("session");
      // Only an unsigned number passes: -1, 2.5 and a quoted "3" are refused before the conversion
      // below.
      if (it == args.end() || !it->is_number_unsigned()) {
        done(fail("argumentos inválidos para overlay.painted: session"));
        return;
      }
      overlay_page_painted(shell_, *overlays_, label, it->get<std::uint64_t>());
      done(Json(nullptr));
    } else {
      runtime_.spawn_blocking([this, done = std::move(done)] { done(read_clipboard_image(shell_)); });
    }
  }

  void window_created(const std::string& label, void*, void*) override {
    if (label != "main" || warm_scheduled_) return;
    // Set before the timer fires, so a main window created again does not add a second one.
    warm_scheduled_ = true;
    g_timeout_add(kWarmAfterMainMs, [](gpointer self) -> gboolean {
      auto* facility = static_cast<RegionFacility*>(self);
      warm_overlays(facility->shell_, *facility->overlays_);
      return G_SOURCE_REMOVE;
    }, this);
  }

 private:
  ShellApi& shell_;
  Runtime& runtime_;
  std::shared_ptr<OverlaySlots> overlays_;
  bool warm_scheduled_ = false;
};

}  // namespace

std::shared_ptr<shell::Facility> make_region_facility(ShellApi& shell, Runtime& runtime, States& states) {
  return std::make_shared<RegionFacility>(shell, runtime, states.get<RegionSession>().overlays);
}

Result<Json> read_clipboard_image(ShellApi& shell) {
  auto offered = CVL_TRY(shell.clipboard_read_image());
  // No image is a successful null, which the caller can tell from a failed read.
  if (!offered) return Json(nullptr);
  // Another program's bytes: decoded within the limits, and handed to the page as a clean PNG.
  auto image = CVL_TRY(imaging::decode_image_limited(offered->bytes));
  return Json(CVL_TRY(capture::encode_png_data_url(image)));
}

}  // namespace cvl::region
