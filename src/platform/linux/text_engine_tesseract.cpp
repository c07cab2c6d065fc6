// The text engine on Tesseract 5 (LSTM models) and Leptonica.
#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/pageiterator.h>

#include <memory>
#include <mutex>

#include "platform/text_engine.hpp"

namespace cvl::platform {
namespace {

// Once per process: silences the diagnostics Tesseract and Leptonica print on standard error.
void quiet_libraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    setMsgSeverity(L_SEVERITY_NONE);
    leptSetStderrHandler([](const char*) {});
    // Tesseract's messages go to its process-wide "debug_file" (a global parameter, so any
    // engine can set it before Init).
    tesseract::TessBaseAPI api;
    api.SetVariable("debug_file", "/dev/null");
  });
}

// Tesseract parallelises inside one line with OpenMP; the recogniser already keeps every core
// busy with whole lines, and a team of threads per engine only fights over the cores (measured:
// several times slower). The setting belongs to the calling thread, the one using the engine.
void one_thread_per_engine() { omp_set_max_active_levels(0); }

std::string take_text(char* raw) {
  std::unique_ptr<char[]> owned(raw);
  return raw != nullptr ? std::string(raw) : std::string();
}

class TesseractEngine final : public TextEngine {
 public:
  TesseractEngine() = default;
  ~TesseractEngine() override { api_.End(); }

  bool init(const std::string& datapath, const std::string& languages) {
    quiet_libraries();
    // Fast LSTM models only (Debian's data carry no legacy classifier).
    return api_.Init(datapath.c_str(), languages.c_str(), tesseract::OEM_LSTM_ONLY) == 0;
  }

  std::vector<LayoutLine> layout(const GreyView& page) override {
    one_thread_per_engine();
    std::vector<LayoutLine> out;
    // Sauvola's local thresholds: a global one takes a grey bar or panel behind text for ink
    // and calls the whole area a picture.
    api_.SetVariable("thresholding_method", "2");
    api_.SetPageSegMode(tesseract::PSM_AUTO);
    api_.SetImage(page.data, page.width, page.height, 1, page.stride);
    std::unique_ptr<tesseract::PageIterator> it(api_.AnalyseLayout());
    if (!it) return out;
    it->Begin();
    int block = 0;
    do {
      if (it->IsAtBeginningOf(tesseract::RIL_BLOCK)) ++block;
      const tesseract::PolyBlockType type = it->BlockType();
      const bool text = tesseract::PTIsTextType(type);
      if (!text && !tesseract::PTIsImageType(type)) continue;
      int l, t, r, b;
      if (it->BoundingBox(tesseract::RIL_TEXTLINE, &l, &t, &r, &b) && r > l && b > t) {
        out.push_back(LayoutLine{l, t, r - l, b - t, text, block});
      }
    } while (it->Next(tesseract::RIL_TEXTLINE));
    it.reset();
    // The page's copy and results are not kept between calls: an idle engine holds its models
    // only.
    api_.Clear();
    return out;
  }

  std::string read_line(const GreyView& line) override { return recognise(line, tesseract::PSM_SINGLE_LINE); }

  std::string read_page(const GreyView& page) override { return recognise(page, tesseract::PSM_AUTO); }

 private:
  // One recognition with the global threshold in the given segmentation mode; the image and
  // results are dropped afterwards, as after a layout.
  std::string recognise(const GreyView& image, tesseract::PageSegMode mode) {
    one_thread_per_engine();
    api_.SetVariable("thresholding_method", "0");
    api_.SetPageSegMode(mode);
    // Tesseract copies the image into its own, so no image object is shared by threads.
    api_.SetImage(image.data, image.width, image.height, 1, image.stride);
    std::string text = take_text(api_.GetUTF8Text());
    api_.Clear();
    return text;
  }

  tesseract::TessBaseAPI api_;
};

}  // namespace

Result<std::unique_ptr<TextEngine>> create_text_engine(const std::string& datapath,
                                                       const std::string& languages) {
  auto engine = std::make_unique<TesseractEngine>();
  if (!engine->init(datapath, languages)) return fail(std::string("no language data"));
  return std::unique_ptr<TextEngine>(std::move(engine));
}

}  // namespace cvl::platform
