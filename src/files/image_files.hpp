#pragma once
// Images opened from disk: a size check before anything is read, bounded decoding of any
// supported format, and an answer as a PNG data URL; thumbnails reduced by area averaging.
// At most two loads read and decode at once in the process, so parallel loads of large files
// cannot hold gigabytes between them.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <semaphore>
#include <string>

#include "core/image.hpp"
#include "core/result.hpp"

namespace cvl::files {

inline constexpr std::uint64_t kMaxImageFileBytes = 268'435'456;  // 256 MiB
inline constexpr int kMaxParallelImageLoads = 2;

// "el archivo pesa {n} MB; el máximo es 256 MB" with n = size / 1 MiB rounded down.
std::string file_too_large_text(std::uint64_t size);

struct Size {
  std::uint32_t width;
  std::uint32_t height;
  bool operator==(const Size&) const = default;
};
// Never larger than the source; each side at least 1; a max_side of 0 counts as 1.
Size thumbnail_size(std::uint32_t width, std::uint32_t height, std::uint32_t max_side);

// Each output pixel is the mean of the source pixels its area covers (fractional weights at
// the edges); colour is averaged weighted by alpha, so transparent pixels lend no colour.
RgbaImage reduce_area_average(const RgbaImage& src, Size out);

// The process-wide gate of image loads (read + decode + encode).
class ImageLoadGate {
 public:
  class Pass {
   public:
    explicit Pass(ImageLoadGate& g);
    ~Pass();
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

   private:
    ImageLoadGate& gate_;
  };
  // Highest number of loads seen inside the gate at once (a diagnostic figure).
  int peak() const { return peak_.load(); }

 private:
  std::counting_semaphore<kMaxParallelImageLoads> slots_{kMaxParallelImageLoads};
  std::atomic<int> active_{0};
  std::atomic<int> peak_{0};
};
ImageLoadGate& image_load_gate();

Result<std::string> load_image_file(const std::filesystem::path& path);
Result<std::string> load_image_thumb(const std::filesystem::path& path, std::uint32_t max_side);

}  // namespace cvl::files
