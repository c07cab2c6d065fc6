#pragma once
// A private X server for one test program, started on a free display number (-displayfd), not
// listening on TCP, stopped when the object goes away. Several test programs can each run
// their own at the same time.
//
// Two kinds:
//   - Xvfb: one screen of a given size and depth (8, 16, 24 or 30 bits);
//   - Xorg with the dummy driver: two RandR monitors, DUMMY0 1920x1080 at 0,0 (primary) and
//     DUMMY1 1600x900 at 1920,0, on a 3520x1080 root.
//
// Programs that use this helper link libxcb themselves:
//   pkg_check_modules(xcb_for_tests REQUIRED IMPORTED_TARGET xcb)  ...  DEPS PkgConfig::xcb_for_tests
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace cvl::test {

class XServer {
 public:
  struct Rect {
    std::int32_t x = 0, y = 0;
    std::uint32_t width = 0, height = 0;
  };

  static Result<std::unique_ptr<XServer>> xvfb(std::uint32_t width = 1280, std::uint32_t height = 800,
                                               int depth = 24);
  static Result<std::unique_ptr<XServer>> dual_monitor();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // ":N"
  const std::string& display() const { return display_; }
  // Sets DISPLAY of this process to the server (for code under test that connects by itself).
  void export_display() const;
  // The monitors as configured (one for Xvfb: the whole screen).
  const std::vector<Rect>& monitors() const { return monitors_; }

  // Covers a rectangle of the screen with a window of one colour (0xRRGGBB), on top of
  // everything painted before; the window lives as long as this object. Answers its id.
  Result<std::uint32_t> paint(Rect r, std::uint32_t rgb);
  // One colour per monitor, in the order of monitors().
  Status paint_monitors(const std::vector<std::uint32_t>& colours);
  // Makes the server finish everything sent on the helper's connection.
  void sync();

  // Runs a program (argv[0] looked up in PATH) with DISPLAY set to this server; answers its exit
  // code (-1 when it could not run or was killed).
  int run(const std::vector<std::string>& argv) const;

 private:
  XServer() = default;
  Status launch(std::vector<std::string> argv);
  Status connect();

  std::filesystem::path dir_;  // config, log
  std::string display_;
  int pid_ = -1;
  std::vector<Rect> monitors_;
  struct Conn;
  std::unique_ptr<Conn> conn_;
};

}  // namespace cvl::test
