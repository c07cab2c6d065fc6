#include "region/warm_up.hpp"

#include <thread>

#if CVL_HAVE_NATIVE_OCR
#include "native_ocr/ocr.hpp"
#endif

namespace cvl::region {

void start_text_warm_up() {
#if CVL_HAVE_NATIVE_OCR
  std::thread([] { native_ocr::warm_up_ocr(); }).detach();
#endif
  // Without text recognition in the build there is nothing to warm up.
}

}  // namespace cvl::region
