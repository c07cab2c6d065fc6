// Screen grabs on XCB: MIT-SHM GetImage into a segment the grabber keeps, falling back to plain
// GetImage when the server has no shared memory for us (another host, another IPC namespace).
// Pixels are converted from the root visual's layout by its channel masks, so 16-, 24- and
// 30-bit screens all come out as 8-bit RGBA with alpha 255.
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include <cstring>

#include "platform/linux/xcb.hpp"
#include "platform/parallel.hpp"
#include "platform/screen_grab.hpp"

namespace cvl::platform {
namespace {

struct Layout {
  int bits_per_pixel = 0;
  int scanline_pad = 0;
  bool msb_first = false;
  std::uint32_t masks[3] = {0, 0, 0};  // red, green, blue
};

struct Channel {
  int shift = 0;
  std::uint32_t max = 0;  // the mask shifted down
};

Channel channel_of(std::uint32_t mask) {
  if (mask == 0) return {};
  int shift = __builtin_ctz(mask);
  return {shift, mask >> shift};
}

std::size_t stride_of(const Layout& l, std::uint32_t width) {
  const std::size_t bits = std::size_t{width} * static_cast<std::size_t>(l.bits_per_pixel);
  const std::size_t pad = static_cast<std::size_t>(l.scanline_pad);
  return (bits + pad - 1) / pad * pad / 8;
}

// The common 32-bit layout (x8r8g8b8, least significant byte first), as whole words so that
// the compiler vectorises it.
void convert_xrgb32(const std::uint8_t* src, std::size_t stride, std::uint32_t w, std::uint32_t h,
                    std::uint8_t* dst) {
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint8_t* s = src + y * stride;
    std::uint8_t* d = dst + std::size_t{y} * w * 4;
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint32_t v;
      std::memcpy(&v, s + 4 * x, 4);
      // memory order B G R X → R G B A, read as little-endian words
      std::uint32_t o = ((v >> 16) & 0xFFu) | (v & 0xFF00u) | ((v & 0xFFu) << 16) | 0xFF000000u;
      std::memcpy(d + 4 * x, &o, 4);
    }
  }
}

void convert_generic(const Layout& l, const std::uint8_t* src, std::size_t stride, std::uint32_t w,
                     std::uint32_t h, std::uint8_t* dst) {
  const Channel ch[3] = {channel_of(l.masks[0]), channel_of(l.masks[1]), channel_of(l.masks[2])};
  const int bytes = l.bits_per_pixel / 8;
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint8_t* s = src + y * stride;
    std::uint8_t* d = dst + std::size_t{y} * w * 4;
    for (std::uint32_t x = 0; x < w; ++x, s += bytes, d += 4) {
      std::uint32_t v = 0;
      for (int b = 0; b < bytes; ++b) {
        v |= std::uint32_t{l.msb_first ? s[bytes - 1 - b] : s[b]} << (8 * b);
      }
      for (int k = 0; k < 3; ++k) {
        std::uint32_t c = ch[k].max ? (v >> ch[k].shift) & ch[k].max : 0;
        d[k] = ch[k].max ? static_cast<std::uint8_t>((c * 255 + ch[k].max / 2) / ch[k].max) : 0;
      }
      d[3] = 255;
    }
  }
}

// Large grabs are converted in bands of rows on several threads: the conversion is bound by
// memory bandwidth, which one core does not saturate.
void convert(const Layout& l, const std::uint8_t* src, std::size_t stride, std::uint32_t w,
             std::uint32_t h, std::uint8_t* dst) {
  const bool xrgb = l.bits_per_pixel == 32 && !l.msb_first && l.masks[0] == 0xFF0000 &&
                    l.masks[1] == 0xFF00 && l.masks[2] == 0xFF;
  constexpr std::size_t kBandPixels = 256 * 1024;
  const std::size_t rows_per_band = std::max<std::size_t>(1, kBandPixels / std::max<std::uint32_t>(w, 1));
  const std::size_t bands = (h + rows_per_band - 1) / rows_per_band;
  parallel_for(bands, worker_threads(), [&](std::size_t b) {
    const std::size_t y0 = b * rows_per_band;
    const auto rows = static_cast<std::uint32_t>(std::min<std::size_t>(rows_per_band, h - y0));
    const std::uint8_t* s = src + y0 * stride;
    std::uint8_t* d = dst + y0 * w * 4;
    if (xrgb) {
      convert_xrgb32(s, stride, w, rows, d);
    } else {
      convert_generic(l, s, stride, w, rows, d);
    }
  });
}

}  // namespace

struct ScreenGrabber::Impl {
  x11::Connection conn;
  Layout layout;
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
  const xcb_setup_t* setup = xcb_get_setup(c);
  xcb_screen_t* screen = impl->conn.screen();
  Layout& l = impl->layout;
  l.msb_first = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
    if (f.data->depth == screen->root_depth) {
      l.bits_per_pixel = f.data->bits_per_pixel;
      l.scanline_pad = f.data->scanline_pad;
    }
  }
  for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
      if (v.data->visual_id == screen->root_visual) {
        l.masks[0] = v.data->red_mask;
        l.masks[1] = v.data->green_mask;
        l.masks[2] = v.data->blue_mask;
      }
    }
  }
  const bool truecolour = l.masks[0] && l.masks[1] && l.masks[2];
  if (!truecolour || (l.bits_per_pixel != 16 && l.bits_per_pixel != 24 && l.bits_per_pixel != 32)) {
    return fail("la pantalla X11 usa un formato de color no admitido (profundidad " +
                std::to_string(screen->root_depth) + ")");
  }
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
  const std::size_t stride = stride_of(im.layout, r.width);
  RgbaImage out{r.width, r.height, {}};
  out.pixels.resize(std::size_t{r.width} * r.height * 4);

  if (im.shm && im.ensure_segment(stride * r.height)) {
    xcb_generic_error_t* err = nullptr;
    x11::Reply<xcb_shm_get_image_reply_t> rep(xcb_shm_get_image_reply(
        c, xcb_shm_get_image(c, im.conn.root(), x, y, w, h, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, im.seg, 0),
        &err));
    x11::Reply<xcb_generic_error_t> e(err);
    if (rep) {
      convert(im.layout, im.shm_addr, stride, r.width, r.height, out.pixels.data());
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
  convert(im.layout, xcb_get_image_data(rep.get()), stride, r.width, r.height, out.pixels.data());
  return out;
}

}  // namespace cvl::platform
