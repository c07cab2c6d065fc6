// GIF through giflib, first frame only: records are read one at a time (never the whole
// animation), and the first image is drawn onto a transparent canvas of the logical screen's size.
#include <gif_lib.h>

#include <cstring>
#include <vector>

#include "imaging/codecs.hpp"

namespace cvl::imaging::detail {
namespace {

// pos never passes bytes.size(), which keeps the subtraction in read_bytes from wrapping.
struct Source {
  Bytes bytes;
  std::size_t pos = 0;
};

// At the end of input it returns fewer bytes than asked, which giflib takes as a read error.
int read_bytes(GifFileType* gif, GifByteType* out, int n) {
  auto* src = static_cast<Source*>(gif->UserData);
  std::size_t take = std::min<std::size_t>(std::size_t(n), src->bytes.size() - src->pos);
  std::memcpy(out, src->bytes.data() + src->pos, take);
  src->pos += take;
  return static_cast<int>(take);
}

// giflib keeps the address of src for its later reads, so the object must stay where it was built;
// hence no copies. src is declared before file because DGifOpen already reads the header through
// it.
struct Gif {
  Source src;
  GifFileType* file = nullptr;
  explicit Gif(Bytes b) : src{b} {
    int err = 0;
    file = DGifOpen(&src, read_bytes, &err);
  }
  ~Gif() {
    if (file) {
      int err = 0;
      DGifCloseFile(file, &err);
    }
  }
  Gif(const Gif&) = delete;
  Gif& operator=(const Gif&) = delete;
};

}  // namespace

// Opening has already read the logical screen, so no record is touched.
Result<ImageSize> gif_size(Bytes b) {
  Gif g(b);
  if (!g.file) return fail("cabecera GIF ilegible");
  if (g.file->SWidth <= 0 || g.file->SHeight <= 0) return fail("pantalla GIF vacía");
  return ImageSize{std::uint32_t(g.file->SWidth), std::uint32_t(g.file->SHeight)};
}

Result<RgbaImage> gif_decode(Bytes b, Limits& limits) {
  Gif g(b);
  if (!g.file) return fail("cabecera GIF ilegible");
  if (g.file->SWidth <= 0 || g.file->SHeight <= 0) return fail("pantalla GIF vacía");
  const std::uint32_t w = std::uint32_t(g.file->SWidth), h = std::uint32_t(g.file->SHeight);
  CVL_TRY_VOID(limits.charge_output(w, h, 4));

  // Holds the value of the latest graphics control extension before the image; the default, -1,
  // matches no pixel index.
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(g.file, &type) == GIF_ERROR) return fail("registro GIF dañado");
    if (type == TERMINATE_RECORD_TYPE) return fail("GIF sin imagen");
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(g.file, &code, &ext) == GIF_ERROR) return fail("extensión GIF dañada");
      // ext[0] is the length of the block, and the control block needs four bytes after it.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
      }
      // Each extension must be drained to its end, or the next record type would be read from the
      // middle of its data.
      while (ext) {
        if (DGifGetExtensionNext(g.file, &ext) == GIF_ERROR) return fail("extensión GIF dañada");
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;

    if (DGifGetImageDesc(g.file) == GIF_ERROR) return fail("descriptor GIF dañado");
    const GifImageDesc& d = g.file->Image;
    // A frame's own palette wins over the global one.
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : g.file->SColorMap;
    if (!map || d.Width <= 0 || d.Height <= 0) return fail("imagen GIF sin paleta o vacía");
    const std::uint32_t fw = std::uint32_t(d.Width), fh = std::uint32_t(d.Height);
    // The frame is buffered as one index byte per pixel and may be larger than the screen, so it
    // is charged apart from the canvas.
    CVL_TRY_VOID(limits.charge(std::uint64_t(fw) * fh));
    std::vector<GifPixelType> frame(std::size_t(fw) * fh);
    // Interlaced frames come in four passes of rows.
    static constexpr int kStart[] = {0, 4, 2, 1};
    static constexpr int kStep[] = {8, 8, 4, 2};
    if (d.Interlace) {
      // With 10 rows the passes fill 0 and 8, then 4, then 2 and 6, then the odd rows.
      for (int pass = 0; pass < 4; ++pass) {
        for (std::uint32_t y = kStart[pass]; y < fh; y += kStep[pass]) {
          if (DGifGetLine(g.file, frame.data() + std::size_t(y) * fw, int(fw)) == GIF_ERROR) {
            return fail("datos GIF dañados");
          }
        }
      }
    } else {
      for (std::uint32_t y = 0; y < fh; ++y) {
        if (DGifGetLine(g.file, frame.data() + std::size_t(y) * fw, int(fw)) == GIF_ERROR) {
          return fail("datos GIF dañados");
        }
      }
    }

    auto img = CVL_TRY(make_rgba(w, h));  // transparent canvas
    for (std::uint32_t y = 0; y < fh; ++y) {
      // The frame is clipped to the canvas: on a screen 100 wide, a frame 20 wide at Left 90 keeps
      // its first 10 columns.
      std::uint64_t cy = std::uint64_t(d.Top) + y;
      if (cy >= h) break;
      for (std::uint32_t x = 0; x < fw; ++x) {
        std::uint64_t cx = std::uint64_t(d.Left) + x;
        if (cx >= w) break;
        int index = frame[std::size_t(y) * fw + x];
        // Skipped pixels leave the canvas transparent; the ColorCount test also keeps the lookup
        // inside the palette.
        if (index == transparent || index >= map->ColorCount) continue;
        const GifColorType& c = map->Colors[index];
        std::uint8_t* p = img.pixels.data() + (cy * w + cx) * 4;
        p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue, p[3] = 255;
      }
    }
    // Returning inside the loop is what limits the decode to the first image.
    return img;
  }
}

}  // namespace cvl::imaging::detail
