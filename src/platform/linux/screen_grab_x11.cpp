// Screen grabs on XCB: MIT-SHM GetImage into a segment the grabber keeps, falling back to plain
// GetImage when the server has no shared memory for us (another host, another IPC namespace).
// Pixels are converted from the root visual's layout by its channel masks, so 16-, 24- and
// 30-bit screens all come out as 8-bit RGBA with alpha 255.
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include <cstring>

#include "platform/linux/pixels.hpp"
#include "platform/linux/xcb.hpp"
#include "platform/parallel.hpp"
#include "platform/screen_grab.hpp"

namespace cvl::platform {
namespace {

using x11::PixelLayout;
using x11::convert_to_rgba;
using x11::pixel_stride;

}  // namespace

struct ScreenGrabber::Impl {
  x11::Connection conn;
  PixelLayout layout;
  bool shm = false;
  xcb_shm_seg_t seg = 0;
  int shmid = -1;
  std::uint8_t* shm_addr = nullptr;
  std::size_t shm_size = 0;

  ~Impl() { release_segment(); }

  void release_segment() {
    if (shm_addr) {
      xcb_shm_detach(conn.get(), seg);
      xcb_flush(conn.get());
      shmdt(shm_addr);
    }
    shm_addr = nullptr;
    shm_size = 0;
  }

  // A segment of at least n bytes attached on both sides; false means: use plain GetImage.
  bool ensure_segment(std::size_t n) {
    if (shm_addr && shm_size >= n) return true;
    release_segment();
    int id = shmget(IPC_PRIVATE, n, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* addr = shmat(id, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
      shmctl(id, IPC_RMID, nullptr);
      return false;
    }
    seg = xcb_generate_id(conn.get());
    x11::Reply<xcb_generic_error_t> err(
        xcb_request_check(conn.get(), xcb_shm_attach_checked(conn.get(), seg, static_cast<std::uint32_t>(id), 0)));
    // Marked for removal now: the segment disappears once both sides have detached, even if
    // this process dies.
    shmctl(id, IPC_RMID, nullptr);
    if (err) {
      shmdt(addr);
      return false;
    }
    shm_addr = static_cast<std::uint8_t*>(addr);
    shm_size = n;
    return true;
  }
};

ScreenGrabber::ScreenGrabber(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ScreenGrabber::ScreenGrabber(ScreenGrabber&&) noexcept = default;
ScreenGrabber& ScreenGrabber::operator=(ScreenGrabber&&) noexcept = default;
ScreenGrabber::~ScreenGrabber() = default;

bool ScreenGrabber::uses_shared_memory() const { return impl_->shm; }

Result<ScreenGrabber> ScreenGrabber::create() {
  auto impl = std::make_unique<Impl>();
  impl->conn = CVL_TRY(x11::Connection::open());
  xcb_connection_t* c = impl->conn.get();
  xcb_screen_t* screen = impl->conn.screen();
  auto layout = x11::pixel_layout(c, screen, screen->root_visual, screen->root_depth);
  if (!layout) {
    return fail("la pantalla X11 usa un formato de color no admitido (profundidad " +
                std::to_string(screen->root_depth) + ")");
  }
  impl->layout = *layout;
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shm_id);
  if (ext && ext->present) {
    x11::Reply<xcb_shm_query_version_reply_t> v(
        xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
    impl->shm = v != nullptr;
  }
  return ScreenGrabber(std::move(impl));
}

Result<RgbaImage> ScreenGrabber::grab(const ScreenRect& r) {
  Impl& im = *impl_;
  xcb_connection_t* c = im.conn.get();
  xcb_screen_t* screen = im.conn.screen();
  if (r.width == 0 || r.height == 0 || r.x < 0 || r.y < 0 ||
      std::int64_t{r.x} + r.width > screen->width_in_pixels ||
      std::int64_t{r.y} + r.height > screen->height_in_pixels) {
    return fail("el rectángulo " + std::to_string(r.width) + "x" + std::to_string(r.height) + "+" +
                std::to_string(r.x) + "+" + std::to_string(r.y) + " no está dentro de la pantalla");
  }
  const auto x = static_cast<std::int16_t>(r.x), y = static_cast<std::int16_t>(r.y);
  const auto w = static_cast<std::uint16_t>(r.width), h = static_cast<std::uint16_t>(r.height);
  const std::size_t stride = pixel_stride(im.layout, r.width);
  RgbaImage out{r.width, r.height, {}};
  out.pixels.resize(std::size_t{r.width} * r.height * 4);

  if (im.shm && im.ensure_segment(stride * r.height)) {
    xcb_generic_error_t* err = nullptr;
    x11::Reply<xcb_shm_get_image_reply_t> rep(xcb_shm_get_image_reply(
        c, xcb_shm_get_image(c, im.conn.root(), x, y, w, h, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, im.seg, 0),
        &err));
    x11::Reply<xcb_generic_error_t> e(err);
    if (rep) {
      convert_to_rgba(im.layout, im.shm_addr, stride, r.width, r.height, out.pixels.data());
      return out;
    }
    // The server refused the shared grab: plain GetImage from now on.
    im.release_segment();
    im.shm = false;
  } else {
    im.shm = false;
  }

  xcb_generic_error_t* err = nullptr;
  auto* raw = xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, im.conn.root(), x, y, w, h, ~0u), &err);
  auto rep = CVL_TRY(x11::take(raw, err));
  const std::size_t len = static_cast<std::size_t>(xcb_get_image_data_length(rep.get()));
  if (len < stride * r.height) return fail("Get RGBA data failed");
  convert_to_rgba(im.layout, xcb_get_image_data(rep.get()), stride, r.width, r.height, out.pixels.data());
  return out;
}

}  // namespace cvl::platform
