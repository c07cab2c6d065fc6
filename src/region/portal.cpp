#include "region/portal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "capture/data_url.hpp"
#include "capture/monitors.hpp"
#include "imaging/decode.hpp"
#include "region/overlay.hpp"
#include "region/region.hpp"

namespace cvl::region {
namespace fs = std::filesystem;

namespace {

constexpr const char* kEncodeFailedText = "No pude codificar el recorte: ";

Result<std::vector<std::uint8_t>> read_bounded(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(errno));
  struct FdClose {
    int fd;
    ~FdClose() { ::close(fd); }
  } guard{fd};
  struct stat st{};
  if (::fstat(fd, &st) != 0) return fail(os_error_text(errno));
  if (!S_ISREG(st.st_mode)) return fail(std::string(imaging::kUnreadableText));
  // More bytes than the decoder's whole pixel budget cannot be an image it would accept.
  if (static_cast<std::uint64_t>(st.st_size) > imaging::kMaxBytes) {
    return fail(std::string(imaging::kUndecodableText));
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<std::size_t>(n) > imaging::kMaxBytes) {
      return fail(std::string(imaging::kUndecodableText));
    }
    bytes.insert(bytes.end(), buf, buf + n);
  }
  return bytes;
}

double scale_for_result(ShellApi& shell) {
  auto m = capture::choose_capture_monitor(shell);
  return m && m->scale > 0 ? m->scale : 1.0;
}

// The answered region as a PNG data URL: the desktop's file read (and removed when it is a
// temporary one made for the request), decoded within the limits and encoded again.
Result<std::string> region_image(const platform::ScreenshotAnswer& answer) {
  if (answer.file.empty()) return fail(std::string(imaging::kUnreadableText));
  auto bytes = read_bounded(answer.file);
  if (answer.temporary) {
    std::error_code ec;
    fs::remove(answer.file, ec);
  }
  if (!bytes) return fail(bytes.error());
  auto image = CVL_TRY(imaging::decode_image_limited(*bytes));
  auto url = capture::encode_png_data_url(image);
  if (!url) return fail(kEncodeFailedText + url.error());
  return std::move(*url);
}

}  // namespace

Status open_portal_region(Ctx& ctx, platform::ScreenshotPortal& portal) {
  using Kind = platform::ScreenshotAnswer::Kind;
  ShellApi& shell = ctx.shell;
  auto& pending = ctx.states.get<PendingCapture>();
  auto& flags = ctx.states.get<RegionSession>();
  const std::uint64_t session = pending.session_counter.fetch_add(1) + 1;
  // The older request's tool goes away before this one's comes up.
  if (auto older = pending.portal_request.take()) older->close();

  const bool main_exists = shell.window_exists("main");
  begin_region_session(shell, ctx.states);
  if (flags.hide_on_capture.load() && main_exists) (void)shell.window_hide("main");

  platform::ScreenshotWatch watch;
  watch.superseded = [&pending, session] { return pending.session_counter.load() != session; };
  watch.keep = [&pending, session](std::shared_ptr<platform::ScreenshotRequest> request) {
    return pending.portal_request.put(session, std::move(request));
  };
  platform::ScreenshotAnswer answer;
  {
    // The kept request is forgotten once this one's wait is over, however it ends.
    struct SlotRelease {
      PortalRequestSlot& slot;
      std::uint64_t session;
      ~SlotRelease() { slot.clear(session); }
    } release{pending.portal_request, session};
    try {
      answer = portal.take(session, watch);
    } catch (...) {
      answer.kind = Kind::Cancelled;
    }
  }

  switch (answer.kind) {
    case Kind::Image: {
      auto image = region_image(answer);
      if (image) return emit_region_result(shell, ctx.states, *image, scale_for_result(shell));
      flags.region_active.store(false);
      // Shown whether or not it was visible: the error is read there.
      if (shell.window_exists("main")) (void)shell.window_show("main");
      return fail(image.error());
    }
    case Kind::Cancelled:
      flags.region_active.store(false);
      if (flags.main_was_visible.load() && shell.window_exists("main")) (void)shell.window_show("main");
      return {};
    case Kind::Superseded:
      return {};
    case Kind::Refused:
      break;
  }
  auto opened = open_overlay_windows(ctx, false);
  // An overlay that cannot open must not leave the session running with `main` hidden. When a
  // newer portal request has started meanwhile, the session is that request's.
  if (!opened && pending.session_counter.load() == session) end_region_session(shell, ctx.states);
  return opened;
}

}  // namespace cvl::region
