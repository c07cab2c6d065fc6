#pragma once
// A text-recognition engine (Tesseract on Linux) behind the few calls the recogniser makes.
// An engine serves one thread at a time; threads that recognise at once each use their own.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace cvl::platform {

// An 8-bit grey image the caller keeps alive during the call; the engine copies what it needs.
struct GreyView {
  const std::uint8_t* data = nullptr;
  int width = 0, height = 0;
  int stride = 0;  // bytes from one row to the next
};

struct LayoutLine {
  int x = 0, y = 0, w = 0, h = 0;  // in the view's pixels
  bool text = false;               // a text line; else a picture block
  int block = 0;                   // the layout block it belongs to, in reading order
};

class TextEngine {
 public:
  virtual ~TextEngine() = default;
  // The engine's page layout: text lines and picture blocks in its reading order (blocks as a
  // reader takes them, column by column; lines top to bottom within a block). Rules and other
  // non-text blocks are left out.
  virtual std::vector<LayoutLine> layout(const GreyView& page) = 0;
  // The text of an image holding one line.
  virtual std::string read_line(const GreyView& line) = 0;
  // The engine's own full-page recognition (layout and lines in one call, one thread).
  virtual std::string read_page(const GreyView& page) = 0;
};

// An engine for the languages ("eng+spa") whose data files are in `datapath`. Every failure is
// reported as the engine's not-available state (the text is the caller's).
Result<std::unique_ptr<TextEngine>> create_text_engine(const std::string& datapath,
                                                       const std::string& languages);

}  // namespace cvl::platform
