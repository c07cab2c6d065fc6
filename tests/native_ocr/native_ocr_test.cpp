/*
 * Renders known text into images, runs them through recognition and compares the result with what
 * was drawn. Most tests call ocr_png directly; the command tests go through a dispatcher with a
 * data URL, and others look at the size limit, the engine lookup and the warm-up. Two guards
 * replace process-wide state, an environment variable and standard error, and put it back when
 * they go out of scope. They must therefore live around the calls they are meant to affect.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "capture/data_url.hpp"
#include "native_ocr/engine_pool.hpp"
#include "native_ocr/ocr.hpp"
#include "native_ocr/page.hpp"
#include "native_ocr/recognize.hpp"
#include "native_ocr/tessdata.hpp"
#include "native_ocr/text_render.hpp"
#include "support/command_harness.hpp"
#include "support/temp_dir.hpp"

namespace cvl::native_ocr {
// Declared outside the unnamed namespace on purpose: inside it, this would name a separate
// function local to this file and the link would fail.
void register_commands(Dispatcher& d);
namespace {

using test::Canvas;
using test::CommandHarness;
using test::Rgb;
using test::TextRun;

struct Harness : CommandHarness {
  Harness() { register_commands(dispatcher); }
};

// Keeps empty pieces, so a stray newline shows up in comparisons: "a\n" gives "a" and "", because
// after the first piece pos is 2, equal to the size, and the loop runs once more. The empty string
// gives one empty piece, not an empty list.
std::vector<std::string> split_lines(const std::string& s) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos <= s.size()) {
    auto end = s.find('\n', pos);
    if (end == std::string::npos) end = s.size();
    out.push_back(s.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

// The prefix says PNG whatever the bytes are, which lets the tests send a JPEG or plain text under
// it.
std::string png_data_url(const std::vector<std::uint8_t>& file) {
  return std::string(capture::kPngDataUrlPrefix) + capture::base64_encode(file);
}

// Points an environment variable elsewhere for one test and puts it back.
class EnvOverride {
 public:
  EnvOverride(const char* name, const std::string& value) : name_(name) {
    // The old value is copied into a string at once, because setenv may invalidate the pointer
    // getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~EnvOverride() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the guard; the tests pass literals.
  const char* name_;
  // Empty means the variable was not set at all, which differs from being set to an empty string:
  // the destructor then removes it.
  std::optional<std::string> old_;
};

// Collects what the process writes on standard error while it lives.
class StderrCapture {
 public:
  // Works on descriptor 2 rather than on the stream, so writes that bypass stdio are caught too.
  // The flush comes first, so that text already buffered goes to the old destination and not into
  // the file.
  StderrCapture() : file_(dir_ / "stderr.txt") {
    fflush(stderr);
    saved_ = dup(2);
    int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    // Descriptor 2 now refers to the open file, so the extra one can go.
    close(fd);
  }
  ~StderrCapture() { restore(); }
  // Usable both during the capture and after restore(), as long as the object lives: the file goes
  // away with its directory.
  std::string text() const {
    fflush(stderr);
    return test::read_file(file_);
  }
  // Can be called early and again from the destructor; saved_ at -1 marks the work as done. The
  // flush must come before dup2, or buffered text would miss the file and reach the real standard
  // error.
  void restore() {
    if (saved_ < 0) return;
    fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }

 private:
  // Must stay declared before file_, whose initialiser uses it.
  test::TempDir dir_{"cvl-ocr-stderr"};
  std::filesystem::path file_;
  int saved_ = -1;
};

TEST(Recognition, ThreeLinesGiveExactlyThreeLines) {
  const std::vector<std::string> lines = {"The quick brown fox jumps over the lazy dog",
                                          "Pack my box with five dozen liquor jugs",
                                          "Sphinx of black quartz, judge my vow"};
  auto png = test::encode_png_file(test::render_lines(lines));
  auto text = ocr_png(png);
  ASSERT_TRUE(text.has_value()) << text.error();
  EXPECT_EQ(split_lines(*text), lines) << *text;
  EXPECT_FALSE(text->ends_with("\n"));
}

// Looks for single words instead of whole lines, so a misread punctuation mark does not fail a
// test about accented letters.
TEST(Recognition, SpanishKeepsEnyeAndAccents) {
  auto png = test::encode_png_file(
      test::render_lines({"El niño comió piña en la montaña", "Canción del año: ¿dónde está Ramón?"}));
  auto text = ocr_png(png);
  ASSERT_TRUE(text.has_value()) << text.error();
  for (const char* word : {"niño", "comió", "piña", "montaña", "Canción", "año", "dónde", "está", "Ramón"}) {
    EXPECT_NE(text->find(word), std::string::npos) << word << " in [" << *text << "]";
  }
}

// No text is a success with an empty string, not an error, on white, black and a flat middle tone
// alike.
TEST(Recognition, ImagesWithoutTextGiveTheEmptyText) {
  for (Rgb bg : {Rgb{255, 255, 255}, Rgb{0, 0, 0}, Rgb{120, 130, 140}}) {
    Canvas c{.width = 640, .height = 200, .background = bg};
    auto text = ocr_png(test::encode_png_file(test::render_canvas(c)));
    ASSERT_TRUE(text.has_value()) << text.error();
    EXPECT_EQ(*text, "");
  }
}

TEST(Recognition, LightTextOnDarkIsRead) {
  // A dark panel beside ordinary text, as on a screen with a terminal or a dark sidebar.
  Canvas c{.width = 1000, .height = 260};
  // The panel covers rows 120 to 260, the bottom of the canvas: the run at y 30 stays on the light
  // page, those at 150 and 200 lie on the dark.
  c.rects.push_back({0, 120, 1000, 140, Rgb{30, 30, 30}});
  c.runs.push_back(TextRun{.x = 20, .y = 30, .text = "Ordinary dark text on a light page", .pixel_size = 22});
  c.runs.push_back(TextRun{.x = 20, .y = 150, .text = "Light text inside a dark terminal", .pixel_size = 22,
                           .colour = Rgb{220, 220, 220}});
  c.runs.push_back(TextRun{.x = 20, .y = 200, .text = "status: 42 files copied", .family = "DejaVu Sans Mono",
                           .pixel_size = 20, .colour = Rgb{160, 230, 160}});
  auto text = ocr_png(test::encode_png_file(test::render_canvas(c)));
  ASSERT_TRUE(text.has_value()) << text.error();
  EXPECT_EQ(split_lines(*text),
            (std::vector<std::string>{"Ordinary dark text on a light page",
                                      "Light text inside a dark terminal", "status: 42 files copied"}))
      << *text;
}

TEST(Recognition, WhiteTextOnColouredButtonsIsRead) {
  // Backgrounds of middle brightness, on either side of the dark-tile threshold.
  Canvas c{.width = 700, .height = 300};
  const std::vector<std::pair<Rgb, std::string>> buttons = {
      {Rgb{59, 130, 246}, "Save changes now"},
      {Rgb{34, 163, 85}, "Download report"},
      {Rgb{220, 53, 69}, "Delete this account"}};
  for (int i = 0; i < 3; ++i) {
    // Buttons are 60 high and 90 apart, which leaves 30 rows of white page between them. Each
    // label starts 16 rows below the top of its button.
    c.rects.push_back({20, 20 + 90 * i, 420, 60, buttons[i].first});
    c.runs.push_back(TextRun{.x = 44, .y = 36 + 90 * i, .text = buttons[i].second, .pixel_size = 22,
                             .colour = Rgb{255, 255, 255}});
  }
  auto text = ocr_png(test::encode_png_file(test::render_canvas(c)));
  ASSERT_TRUE(text.has_value()) << text.error();
  EXPECT_EQ(split_lines(*text),
            (std::vector<std::string>{buttons[0].second, buttons[1].second, buttons[2].second}))
      << *text;
}

TEST(Recognition, LargeBoldTextKeepsItsPolarity) {
  // Strokes wide enough to fill whole tiles must not be taken for dark panels.
  for (int size : {40, 60, 80, 100, 150}) {
    // The height follows the title size so that the caption always fits: at 150 px the canvas is
    // 400 high and the caption starts at 340, at 40 px it is 180 high and starts at 120.
    Canvas c{.width = 1400, .height = size * 2 + 100};
    c.runs.push_back(TextRun{.x = 30, .y = 20, .text = "Big Bold Title", .pixel_size = size, .bold = true});
    c.runs.push_back(TextRun{.x = 30, .y = size * 2 + 40, .text = "with a small caption below", .pixel_size = 24});
    auto text = ocr_png(test::encode_png_file(test::render_canvas(c)));
    ASSERT_TRUE(text.has_value()) << text.error();
    EXPECT_EQ(split_lines(*text), (std::vector<std::string>{"Big Bold Title", "with a small caption below"}))
        << size << " px: " << *text;
  }
}

TEST(Recognition, ColumnsAreReadOneAfterTheOther) {
  // A sidebar and a content column whose lines sit on the same rows.
  Canvas c{.width = 1200, .height = 220};
  const std::vector<std::string> left = {"Inbox", "Archive", "Settings"};
  const std::vector<std::string> right = {"Meeting moved to Thursday afternoon",
                                          "Invoice for November is attached",
                                          "Your password expires in five days"};
  for (int i = 0; i < 3; ++i) {
    c.runs.push_back(TextRun{.x = 20, .y = 30 + 56 * i, .text = left[i], .pixel_size = 22});
    c.runs.push_back(TextRun{.x = 400, .y = 30 + 56 * i, .text = right[i], .pixel_size = 22});
  }
  auto text = ocr_png(test::encode_png_file(test::render_canvas(c)));
  ASSERT_TRUE(text.has_value()) << text.error();
  // The whole left column comes first, then the right one. Reading across the rows would give
  // "Inbox" followed by the meeting line and fail here.
  std::vector<std::string> expected = left;
  expected.insert(expected.end(), right.begin(), right.end());
  EXPECT_EQ(split_lines(*text), expected) << *text;
}

TEST(Recognition, ConcurrentCallsShareThePoolAndAgree) {
  auto png = test::encode_png_file(test::render_lines({"Concurrent requests", "share one pool of engines"}));
  auto first = ocr_png(png);
  ASSERT_TRUE(first.has_value()) << first.error();
  // Sized before the threads start: each one writes only its own element, so no lock is needed and
  // nothing is reallocated. The index is captured by value because the loop goes on changing it.
  std::vector<std::string> results(6);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < results.size(); ++i) {
    // A failed call becomes the text "error", which then differs from the first result.
    threads.emplace_back([&, i] { results[i] = ocr_png(png).value_or("error"); });
  }
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r, *first);
  EXPECT_EQ(*first, "Concurrent requests\nshare one pool of engines");
}

TEST(Recognition, TesseractAndLeptonicaStayOffStandardError) {
  StderrCapture capture;
  // Inputs that make the libraries talk: a speck, a one-pixel line, noise, a huge glyph.
  RgbaImage speck{.width = 3, .height = 3, .pixels = std::vector<std::uint8_t>(36, 255)};
  // Bytes 16 to 18 are the red, green and blue of pixel 4, the centre of the 3 by 3 image; its
  // alpha at 19 stays 255.
  speck.pixels[16] = speck.pixels[17] = speck.pixels[18] = 0;
  RgbaImage line{.width = 400, .height = 1, .pixels = std::vector<std::uint8_t>(1600, 0)};
  RgbaImage noise{.width = 300, .height = 200, .pixels = std::vector<std::uint8_t>(240000)};
  unsigned seed = 7;
  for (std::size_t i = 0; i < noise.pixels.size(); ++i) {
    // A fixed seed makes the noise the same on every run. Unsigned arithmetic wraps without
    // undefined behaviour, and every fourth byte is set to 255 to keep the pixels opaque.
    seed = seed * 1103515245u + 12345u;
    noise.pixels[i] = (i % 4 == 3) ? 255 : static_cast<std::uint8_t>(seed >> 16);
  }
  Canvas big{.width = 900, .height = 500};
  big.runs.push_back(TextRun{.x = 10, .y = 0, .text = "Ag", .pixel_size = 420});
  for (const RgbaImage& img : {speck, line, noise, test::render_canvas(big),
                               test::render_lines({"some ordinary text"})}) {
    auto r = ocr_png(test::encode_png_file(img));
    // Only success is required; what the noise or the speck reads as does not matter.
    EXPECT_TRUE(r.has_value()) << r.error();
  }
  capture.restore();
  EXPECT_EQ(capture.text(), "");
}

// The longer side is brought down to the limit and the other follows in proportion, rounded down
// but never below 1: 20000 * 32767 / 40000 is 16383.5 and gives 16383, while 40000 by 1 keeps a
// height of 1. An image already at the limit keeps its size.
TEST(Recognition, LargeImagesAreScaledToTheLimit) {
  EXPECT_EQ(recognition_size(10000, 100, 2600), std::make_pair(2600u, 26u));
  EXPECT_EQ(recognition_size(100, 10000, 2600), std::make_pair(26u, 2600u));
  EXPECT_EQ(recognition_size(2600, 500, 2600), std::make_pair(2600u, 500u));
  EXPECT_EQ(recognition_size(2601, 2601, 2600), std::make_pair(2600u, 2600u));
  EXPECT_EQ(recognition_size(40000, 1, 2600), std::make_pair(2600u, 1u));
  EXPECT_EQ(recognition_size(40000, 20000, kMaxImageSide), std::make_pair(32767u, 16383u));
  // Text rendered large on a wide page still reads after the reduction.
  Canvas c{.width = 2400, .height = 160};
  c.runs.push_back(TextRun{.x = 40, .y = 30, .text = "Reduced but readable", .pixel_size = 64});
  // The limit of 1200 halves the 2400 wide page, so the 64 px text is read at about 32 px.
  auto text = recognize_image(test::render_canvas(c), 1200);
  ASSERT_TRUE(text.has_value()) << text.error();
  EXPECT_EQ(*text, "Reduced but readable");
}

// The image format is taken from the bytes, not from the URL's prefix, and each call must be
// answered exactly once.
TEST(NativeOcrCommand, ReadsPngAndJpegInsideThePngDataUrl) {
  Harness h;
  auto image = test::render_lines({"Recognised through the command"});
  for (const auto& file : {test::encode_png_file(image), test::encode_jpeg_file(image)}) {
    // A generous limit: engines are made on first use, slowly on a sanitized build under load.
    auto a = h.call("native_ocr", {{"dataUrl", png_data_url(file)}}, 120000);
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(a.value, Json("Recognised through the command"));
    EXPECT_EQ(a.replies, 1);
  }
}

TEST(NativeOcrCommand, DecodingFailuresAnswerBeforeTheEngine) {
  Harness h;
  // With no language data the engine would answer the not-available text: these answers show
  // that the data URL is refused first.
  test::TempDir empty("cvl-tessdata");
  EnvOverride env("TESSDATA_PREFIX", empty.path().string());
  // The prefix has to match exactly: another image type, a missing comma, capitals in the scheme
  // and a leading space are all refused with the same text.
  for (std::string url : {"", "data:image/jpeg;base64,/9j/", "data:image/png;base64", "DATA:image/png;base64,AAAA",
                          " data:image/png;base64,iVBORw0KGgo="}) {
    auto a = h.call("native_ocr", {{"dataUrl", url}});
    ASSERT_FALSE(a.ok) << url;
    EXPECT_EQ(a.error, "data URL PNG inválida") << url;
  }
  // An absent argument is a different failure from a bad URL, and its message names the argument
  // and the command.
  auto missing = h.call("native_ocr", Json::object());
  EXPECT_FALSE(missing.ok);
  EXPECT_TRUE(missing.error.starts_with("invalid args `dataUrl` for command `native_ocr`")) << missing.error;
}

TEST(NativeOcrCommand, UnreadableImageBytesAreRefused) {
  Harness h;
  // Prefix and base64 are well formed here, so the refusal comes from a later step than the URL
  // check.
  auto a = h.call("native_ocr", {{"dataUrl", png_data_url({'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'g'})}});
  ASSERT_FALSE(a.ok);
  EXPECT_FALSE(a.error.empty());
}

TEST(EngineProbe, AnswersTheEngineNameOrNullWithoutLanguageData) {
  Harness h;
  auto present = h.call("native_ocr_engine");
  ASSERT_TRUE(present.ok) << present.error;
  EXPECT_EQ(present.value, Json("Tesseract"));

  test::TempDir empty("cvl-tessdata");
  // Set after a probe that succeeded, so this also shows that the earlier answer is not reused
  // once the variable changes.
  EnvOverride env("TESSDATA_PREFIX", empty.path().string());
  auto absent = h.call("native_ocr_engine");
  ASSERT_TRUE(absent.ok) << absent.error;
  // For the probe, a missing engine is a normal answer of null; only the recognition command below
  // turns it into an error.
  EXPECT_EQ(absent.value, Json(nullptr));
  auto png = test::encode_png_file(test::render_lines({"no data for this"}));
  auto a = h.call("native_ocr", {{"dataUrl", png_data_url(png)}});
  ASSERT_FALSE(a.ok);
  EXPECT_EQ(a.error, kNotAvailableText);
  EXPECT_NE(a.error.find("tesseract-ocr-eng"), std::string::npos);
  EXPECT_NE(a.error.find("tesseract-ocr-spa"), std::string::npos);
}

TEST(EngineProbe, UnusableLanguageDataAnswerTheNotAvailableText) {
  test::TempDir broken("cvl-tessdata");
  // The file has the expected name but useless content. The caller must get the same text as with
  // no data, and the libraries' complaints must not reach standard error.
  test::write_file(broken.path() / "eng.traineddata", "not a traineddata file");
  EnvOverride env("TESSDATA_PREFIX", broken.path().string());
  StderrCapture capture;
  auto r = ocr_png(test::encode_png_file(test::render_lines({"broken data"})));
  capture.restore();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), kNotAvailableText);
  EXPECT_EQ(capture.text(), "");
}

TEST(WarmUp, LeavesAnEngineReadyAndSaysHowLongItTook) {
  auto config = find_engine_config();
  ASSERT_TRUE(config);
  StderrCapture capture;
  warm_up_ocr();
  // Looks up the pool by the same configuration, to see that the engine made by the warm-up is
  // still held there.
  EXPECT_GE(pool_for(*config)->engines(), 1u);
  std::string text = capture.text();
  capture.restore();
  ASSERT_TRUE(text.starts_with("[ocr] precalentado en ")) << text;
  ASSERT_TRUE(text.ends_with(" ms\n")) << text;
  // A single newline means the timing is the only line written, with no library output around it.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  // Cuts out the number: the prefix is 22 bytes and the ending " ms\n" is 4. For a time of 85 the
  // text has 28 bytes, which leaves 2 from position 22.
  std::string ms = text.substr(22, text.size() - 22 - 4);
  EXPECT_FALSE(ms.empty());
  EXPECT_EQ(ms.find_first_not_of("0123456789"), std::string::npos) << text;
}

}  // namespace
}  // namespace cvl::native_ocr
