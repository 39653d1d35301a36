// Any text as a .fnt file: accepted with something drawable, or refused with exactly one log
// line; glyph and kerning lookups on what was accepted never crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/base/Log.h"
#include "engine/text/BitmapFont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::logSetEchoToStderr(false);
  engine::logClearJournal();
  engine::BitmapFont font;
  const bool parsed = font.parse(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz/font.fnt");
  if (!parsed) {
    if (engine::logJournal().size() != 1) abort();
    return 0;
  }
  if (font.pages().empty()) abort();
  for (uint32_t id : {0u, 32u, 48u, 57u, 0x41Fu, 0x10FFFFu}) {
    const engine::BitmapGlyph* glyph = font.glyph(id);
    if (glyph != nullptr && (glyph->page < 0 || static_cast<size_t>(glyph->page) >= font.pages().size())) abort();
    (void)font.kerning(id, 49u);
  }
  return 0;
}
