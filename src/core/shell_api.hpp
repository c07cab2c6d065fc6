#pragma once
// What feature modules need of the application shell (windows, events, clipboard, monitors).
// The GTK/WebKit shell implements it; tests use a recording fake (tests/support/fake_shell.hpp).
// Every method may be called from any thread: the shell carries the work onto the main loop and,
// where a result is needed, waits for it (never call a waiting method from inside main-loop work
// that the main loop must finish first).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace cvl {

struct WindowDef {
  std::string label;
  std::string page = "index.html";  // packaged page with its query, e.g. "index.html?overlay=1&id=0"
  std::string title;
  // Logical position and inner size; position absent: the window manager places the window.
  std::optional<int> x, y;
  int width = 800;
  int height = 600;
  // Physical rectangle to cover exactly (overlays); when set it wins over x/y/width/height.
  struct Rect { int32_t x, y; uint32_t width, height; };
  std::optional<Rect> cover;
  // Physical point the window is centred on (a monitor's centre); when set it wins over x/y.
  // The shell turns it into its own units, which need not be the monitor's scale.
  struct Point { int32_t x, y; };
  std::optional<Point> centre;
  bool decorations = true;
  bool resizable = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool shadow = true;
  bool focused = true;       // take the focus when shown
  bool focusable = true;
  bool visible = true;
  bool transparent = false;
  // Outside the window manager's care (override-redirect): placed, stacked and given the input
  // by the program itself. Built hidden and shown with window_stage / window_present.
  bool unmanaged = false;
};

// An image as another program offers it on the clipboard: its type and its encoded bytes.
struct ClipboardImage {
  std::string mime;
  std::vector<uint8_t> bytes;
};

struct ShellMonitor {
  std::string name;
  int32_t x = 0, y = 0;          // physical position in the virtual screen
  uint32_t width = 0, height = 0;  // physical size
  double scale = 1.0;
  bool primary = false;
};

class ShellApi {
 public:
  virtual ~ShellApi() = default;

  // Events to the pages. A label without a window, or a page without a listener, is no error.
  virtual Status emit_all(std::string_view event, const Json& payload) = 0;
  virtual Status emit_to(std::string_view label, std::string_view event, const Json& payload) = 0;

  // Windows by label.
  virtual bool window_exists(std::string_view label) = 0;
  virtual std::vector<std::string> window_labels() = 0;
  virtual Result<bool> window_is_visible(std::string_view label) = 0;
  virtual Status window_show(std::string_view label) = 0;
  virtual Status window_hide(std::string_view label) = 0;
  virtual Status window_focus(std::string_view label) = 0;
  virtual Status window_unminimize(std::string_view label) = 0;
  // Posted: carried out after the caller returns; `main` only hides.
  virtual void window_close(std::string_view label) = 0;
  virtual void close_windows_with_prefix(std::string_view prefix) = 0;
  virtual Status build_window(const WindowDef& def) = 0;
  // Physical outer rectangle of a window, for "the main window's monitor".
  virtual std::optional<WindowDef::Rect> window_rect(std::string_view label) = 0;
  // Makes the X server process everything sent so far (after hiding, before grabbing).
  virtual void sync_display() = 0;
  // Waits, at most `max_ms`, until a hidden window is off the screen: unmapped by the server and
  // the window manager (and one frame more when a compositing manager runs). Answers whether it
  // saw the window gone; false also where the shell cannot tell.
  virtual bool wait_window_gone(std::string_view label, int max_ms) {
    (void)label, (void)max_ms;
    return false;
  }

  // Unmanaged windows kept ready. window_stage maps the window where no monitor shows it, so its
  // page renders unseen; window_present then puts it over `cover` (physical pixels), on top, with
  // the keyboard and the pointer. A staged window presents itself after `fallback_ms` when
  // nothing presented it before. window_hide takes it off the screen and gives the input back.
  virtual Status window_stage(std::string_view label, WindowDef::Rect cover, int fallback_ms) {
    (void)label, (void)cover, (void)fallback_ms;
    return fail("ventanas preparadas no disponibles");
  }
  virtual Status window_present(std::string_view label) {
    (void)label;
    return fail("ventanas preparadas no disponibles");
  }

  // Monitors in the shell's stable order (overlay ids index this list).
  virtual Result<std::vector<ShellMonitor>> monitors() = 0;

  // Clipboard: the application owns it until another program takes it.
  virtual Status clipboard_set_text(std::string text) = 0;
  // The PNG bytes are handed out as they are, at every paste by another program.
  virtual Status clipboard_set_png(std::vector<uint8_t> png_bytes) = 0;
  // The image another program offers (image/png first, else its first image type); nothing when
  // the clipboard holds no image. Waits for the owner's answer: never call it on the main thread.
  virtual Result<std::optional<ClipboardImage>> clipboard_read_image() {
    return fail("portapapeles no disponible");
  }

  // Application.
  virtual void set_theme(std::string_view theme) = 0;  // "dark", "light", else the system's
  virtual void exit(int code) = 0;
  virtual void restart() = 0;
};

}  // namespace cvl
