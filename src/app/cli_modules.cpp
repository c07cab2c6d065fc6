#include "app/cli_modules.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <span>

#include "core/file_io.hpp"

// The module bytes, placed in the executable by the build (generated/embedded_modules.c).
extern "C" {
extern const std::uint8_t corvalinth_window_begin[];
extern const std::uint8_t corvalinth_window_end[];
extern const std::uint8_t corvalinth_ocr_begin[];
extern const std::uint8_t corvalinth_ocr_end[];
}

namespace cvl::app {
namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// The module goes into an anonymous memory file, sealed, and the dynamic loader maps it from
// there like any library file. The handle is kept for the life of the process.
Result<void*> load_module(const char* name, std::span<const std::uint8_t> bytes, const char* entry) {
  Fd fd(::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (fd.get() < 0) return fail("memfd_create: " + last_os_error());
  if (auto w = write_all(fd.get(), bytes); !w) return fail("memfd: " + w.error());
  // The copy in the executable's own mapping is not read again: drop those pages from this
  // process (the build aligns the module to a page; the file stays in the page cache).
  const auto begin = reinterpret_cast<std::uintptr_t>(bytes.data());
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
  const std::uintptr_t last = (begin + bytes.size()) & ~(page - 1);
  if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
  (void)::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  const std::string path = "/proc/self/fd/" + std::to_string(fd.get());
  void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    return fail(std::string("no se pudo cargar ") + name + ": " + (why ? why : "?"));
  }
  void* fn = ::dlsym(handle, entry);
  if (fn == nullptr) return fail(std::string(name) + ": falta " + entry);
  return fn;
}

}  // namespace

Result<int> run_window_module(int argc, char** argv) {
  void* fn = CVL_TRY(load_module("corvalinth-window",
                                 {corvalinth_window_begin, corvalinth_window_end}, "cvl_window_main"));
  return reinterpret_cast<cvl_window_main_fn*>(fn)(argc, argv);
}

Result<std::string> ocr_with_module(const std::uint8_t* data, std::size_t size) {
  static Result<void*> fn =
      load_module("corvalinth-ocr", {corvalinth_ocr_begin, corvalinth_ocr_end}, "cvl_ocr_png");
  if (!fn) return fail(fn.error());
  Result<std::string> out = fail(std::string("sin respuesta"));
  reinterpret_cast<cvl_ocr_png_fn*>(*fn)(
      data, size,
      [](void* ctx, int ok, const char* text, std::size_t n) {
        auto& r = *static_cast<Result<std::string>*>(ctx);
        r = ok ? Result<std::string>(std::string(text, n)) : fail(std::string(text, n));
      },
      &out);
  return out;
}

}  // namespace cvl::app
