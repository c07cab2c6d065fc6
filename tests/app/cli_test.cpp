/*
 * Tests the help text, the choice made by the first argument, and the capture mode. run_capture
 * gets its capture, OCR and file writing from a Recorder, which serves preset results and notes
 * what was asked, so these tests need no screen and write no file. Each case builds a new
 * Recorder, so counts and paths start empty.
 */
#include <gtest/gtest.h>

#include "app/cli.hpp"

namespace cvl::cli {
namespace {

TEST(CliHelp, IsTheExactEighteenLineText) {
  // Counts bytes, so an edit that changes the length of the help text must change this number too.
  // The last two of the 18 newlines form the closing blank line.
  EXPECT_EQ(kHelpText.size(), 593u);
  EXPECT_EQ(std::count(kHelpText.begin(), kHelpText.end(), '\n'), 18);
  EXPECT_TRUE(kHelpText.ends_with("\n\n"));
}

// The rows pin letter case ("-V" is a word, "-v" is not) and position: "--help" after
// "--autostart" is not looked at.
TEST(CliWords, OnlyTheFirstArgumentChoosesByExactMatch) {
  struct Case { std::vector<std::string> args; Word word; };
  for (const auto& c : std::vector<Case>{
           {{}, Word::None},
           {{"-h"}, Word::Help},
           {{"--help"}, Word::Help},
           {{"help", "capture"}, Word::Help},
           {{"Help"}, Word::None},
           {{"--HELP"}, Word::None},
           {{"-V"}, Word::Version},
           {{"--version"}, Word::Version},
           {{"-v"}, Word::None},
           {{"capture"}, Word::Capture},
           {{"Capture"}, Word::None},
           {{"--autostart", "--help"}, Word::None},
       }) {
    EXPECT_EQ(launch_word(c.args), c.word) << (c.args.empty() ? "<none>" : c.args[0]);
  }
}

// Deps that record what the capture mode asked for.
struct Recorder {
  int captures = 0;
  std::string written_path;
  std::vector<std::uint8_t> written;
  Result<std::vector<std::uint8_t>> capture_result = std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'};
  Result<std::string> ocr_result = std::string("línea uno\nlínea dos");
  Status write_result = {};
  // The lambdas hold this, so the Recorder must outlive the deps and stay where it is. They read
  // the preset results when called, so a test replaces a result simply by assigning the field.
  CaptureDeps deps() {
    CaptureDeps d;
    d.capture_primary_png = [this]() { ++captures; return capture_result; };
    d.ocr_png = [this](const std::vector<std::uint8_t>&) { return ocr_result; };
    d.write_file = [this](const std::string& p, const std::vector<std::uint8_t>& b) {
      written_path = p;
      written = b;
      return write_result;
    };
    return d;
  }
};

// Rows with a bad option expect 0 captures: the options are checked before the screen is touched.
// The last --out wins, --out takes the next word even if it looks like an option, and --ocr
// overrides --out in either order, leaving the written path empty.
TEST(CliCapture, OptionTable) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out;
    std::string err;
    int captures;
    std::string written_path;
  };
  const std::string png("\x89PNG", 4);
  for (const auto& c : std::vector<Case>{
           {{}, 0, png, "", 1, ""},
           {{"--out"}, 1, "", "error: --out requiere una ruta\n", 0, ""},
           {{"-o"}, 1, "", "error: --out requiere una ruta\n", 0, ""},
           {{"-x"}, 1, "", "error: argumento desconocido: -x\n", 0, ""},
           {{"--ocr", "-h"}, 1, "", "error: argumento desconocido: -h\n", 0, ""},
           {{"--out", "a.png", "--out", "b.png"}, 0, "", "Captura guardada en b.png\n", 1, "b.png"},
           {{"-o", "a.png"}, 0, "", "Captura guardada en a.png\n", 1, "a.png"},
           {{"--out", "--ocr"}, 0, "", "Captura guardada en --ocr\n", 1, "--ocr"},
           {{"--ocr", "--out", "x.png"}, 0, "línea uno\nlínea dos\n", "", 1, ""},
           {{"--out", "x.png", "--ocr"}, 0, "línea uno\nlínea dos\n", "", 1, ""},
           {{"--ocr", "--ocr"}, 0, "línea uno\nlínea dos\n", "", 1, ""},
       }) {
    Recorder r;
    auto o = run_capture(c.args, r.deps());
    std::string label = c.args.empty() ? "<none>" : c.args[0];
    EXPECT_EQ(o.exit_code, c.code) << label;
    // Text and PNG bytes are joined so that one expected column serves both kinds of output.
    EXPECT_EQ(o.out + std::string(o.png.begin(), o.png.end()), c.out) << label;
    EXPECT_EQ(o.err, c.err) << label;
    EXPECT_EQ(r.captures, c.captures) << label;
    EXPECT_EQ(r.written_path, c.written_path) << label;
  }
}

// Each failing step has its own prefix before the error text. A failed capture must also leave
// both outputs empty, so no partial image reaches a pipe.
TEST(CliCapture, FailuresCarryTheirPrefix) {
  {
    Recorder r;
    r.capture_result = fail("No se encontró el monitor primario");
    auto o = run_capture({}, r.deps());
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(o.err, "error: captura: No se encontró el monitor primario\n");
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(o.png.empty());
  }
  {
    Recorder r;
    r.ocr_result = fail("sin motor");
    auto o = run_capture({"--ocr"}, r.deps());
    EXPECT_EQ(o.err, "error: OCR: sin motor\n");
  }
  {
    Recorder r;
    r.write_result = fail("Permission denied (os error 13)");
    auto o = run_capture({"--out", "/x/y.png"}, r.deps());
    EXPECT_EQ(o.err, "error: al escribir /x/y.png: Permission denied (os error 13)\n");
  }
  {
    Recorder r;
    // Finding no text is not an error: the empty result still gets its line end.
    r.ocr_result = std::string("");
    auto o = run_capture({"--ocr"}, r.deps());
    EXPECT_EQ(o.out, "\n");
  }
}

}  // namespace
}  // namespace cvl::cli
