// Any bytes: decoding either succeeds with a consistent picture or fails cleanly.
#include <cstdlib>

#include "engine/base/Log.h"
#include "engine/image/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::logSetEchoToStderr(false);
  engine::Image image;
  if (image.initWithBytes({data, size}, "fuzz")) {
    if (image.pixels().size() != size_t(image.width()) * size_t(image.height()) * 4) abort();
  } else if (!image.empty() || image.width() != 0) {
    abort();
  }
  engine::logClearJournal();
  return 0;
}
