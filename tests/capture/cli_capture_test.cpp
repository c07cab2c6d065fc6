// `corvalinth capture` as a user runs it: the real executable against a private two-monitor
// X server, with its output in files.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "png_reader.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/x_server.hpp"

namespace cvl {
namespace {

namespace fs = std::filesystem;

using test::ProcessResult;

// One X server serves the whole suite, while each test gets a fresh temporary folder, so files
// from one test cannot affect another.
class CliCapture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto x = test::XServer::dual_monitor();
    ASSERT_TRUE(x.has_value()) << x.error();
    server_ = std::move(*x);
    // The two monitors get different colours, so a capture of the wrong one is recognised by its
    // first pixel.
    ASSERT_TRUE(server_->paint_monitors({0x336699, 0xCC3300}).has_value());
  }
  // Ends the server with the suite instead of leaving it to static destruction at process exit.
  static void TearDownTestSuite() { server_.reset(); }

  // Runs the executable in the temporary folder with the given DISPLAY (none when empty).
  ProcessResult run(std::vector<std::string> args, const std::string& display) {
    // The temporary folder is the working directory, so relative paths in the arguments end up
    // under dir_.
    return test::run_program(CVL_CORVALINTH_EXE, std::move(args), display, dir_.path());
  }

  static std::unique_ptr<test::XServer> server_;
  test::TempDir dir_;
};
std::unique_ptr<test::XServer> CliCapture::server_;

// The first monitor is painted 0x336699, so the first RGBA pixel must be 33 66 99 with opaque
// alpha FF. The second monitor's 0xCC3300 would start with CC.
void expect_primary_png(const std::string& bytes) {
  std::vector<std::uint8_t> png(bytes.begin(), bytes.end());
  auto dec = test::libpng_decode(png);
  ASSERT_TRUE(dec.has_value()) << "not a PNG (" << bytes.size() << " bytes)";
  EXPECT_EQ(dec->image.width, 1920u);
  EXPECT_EQ(dec->image.height, 1080u);
  EXPECT_EQ(dec->image.pixels[0], 0x33);
  EXPECT_EQ(dec->image.pixels[1], 0x66);
  EXPECT_EQ(dec->image.pixels[2], 0x99);
  EXPECT_EQ(dec->image.pixels[3], 0xFF);
}

TEST_F(CliCapture, WritesThePrimaryMonitorAsPngToStandardOutput) {
  ProcessResult r = run({"capture"}, server_->display());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  expect_primary_png(r.out);
}

TEST_F(CliCapture, OutWritesTheFileAndReportsIt) {
  // Both spellings set the same option and the last one wins. The first path must not even leave
  // its folder behind, as the listing below shows.
  ProcessResult r = run({"capture", "--out", "nuevas/carpetas/a.png", "-o", "nuevas/b.png"}, server_->display());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Captura guardada en nuevas/b.png\n");
  EXPECT_FALSE(fs::exists(dir_ / "nuevas/carpetas/a.png"));
  expect_primary_png(test::read_file(dir_ / "nuevas/b.png"));
  // Nothing else is left in the folder: no temporary file.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_ / "nuevas")) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"b.png"});
}

TEST_F(CliCapture, AWriteFailureNamesThePathAndTheOsError) {
  // The target is a folder with content, so the file cannot take its place and the content must
  // survive.
  fs::create_directories(dir_ / "ocupado" / "dentro");
  ProcessResult r = run({"capture", "--out", "ocupado"}, server_->display());
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "error: al escribir ocupado: Is a directory (os error 21)\n");
  EXPECT_TRUE(fs::is_directory(dir_ / "ocupado" / "dentro"));
}

TEST_F(CliCapture, WithoutADisplayItFailsCleanly) {
  ProcessResult r = run({"capture"}, "");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "error: captura: no se pudo conectar con la pantalla X11 (DISPLAY no está definido)\n");
  // Here a display is named but no server is expected there, so the message carries its name
  // instead of the hint about DISPLAY.
  ProcessResult unreachable = run({"capture", "--out", "x.png"}, ":4095");
  EXPECT_EQ(unreachable.code, 1);
  EXPECT_EQ(unreachable.err, "error: captura: no se pudo conectar con la pantalla X11 :4095\n");
  EXPECT_FALSE(fs::exists(dir_ / "x.png"));
}

}  // namespace
}  // namespace cvl
