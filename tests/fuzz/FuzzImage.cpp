// Any bytes as a downloaded picture: decoded into a consistent picture within the limits, or
// refused leaving the image empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/base/Log.h"
#include "engine/image/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::logSetEchoToStderr(false);
  engine::Image image;
  if (image.initWithBytes({data, size}, "fuzz")) {
    const size_t expected = static_cast<size_t>(image.width()) * static_cast<size_t>(image.height()) * 4;
    if (image.width() <= 0 || image.height() <= 0 || image.width() > engine::Image::kMaxSide ||
        image.height() > engine::Image::kMaxSide || image.pixels().size() != expected)
      abort();
  } else if (!image.empty() || image.width() != 0 || image.height() != 0) {
    abort();
  }
  engine::logClearJournal();
  return 0;
}
