// Any text: the parser accepts or refuses with exactly one log line, and what it accepts is sane.
#include <cstdlib>
#include <string_view>

#include "engine/base/Log.h"
#include "engine/text/BitmapFont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::logSetEchoToStderr(false);
  engine::logClearJournal();
  engine::BitmapFont font;
  const bool parsed = font.parse(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.fnt");
  if (!parsed && engine::logJournal().size() != 1) abort();
  if (parsed && (font.pages().empty() || font.lineHeight() < 0)) abort();
  return 0;
}
