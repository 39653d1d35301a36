#pragma once
// A bitmap font in the text format of the BMFont tool: "info", "common", "page", "chars",
// "char" and "kerning" lines. Parsing is strict about what it needs and tolerant of extra keys;
// a broken file yields false and one log line under the tag "font" naming the file and line.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct BitmapGlyph {
  uint32_t id = 0;      // Unicode code point
  int x = 0, y = 0;     // in the page, pixels, top-left origin
  int width = 0, height = 0;
  int xOffset = 0, yOffset = 0;  // from the pen position at the line's top
  int xAdvance = 0;
  int page = 0;
};

class BitmapFont {
 public:
  // The most a descriptor file may hold, checked before it is read: the game's one, every
  // glyph of Latin and Cyrillic with its kernings, is 15 KiB.
  static constexpr size_t kMaxFileBytes = size_t{256} << 10;

  // Parses the text; `path` names the file in log lines and resolves page files relative to it.
  bool parse(std::string_view text, const std::string& path);
  // Reads through FileSystem (refusing a file over kMaxFileBytes unread) and parses.
  bool loadFile(const std::string& name);

  int lineHeight() const { return lineHeight_; }
  int base() const { return base_; }
  // Asset names of the page pictures, in page order ("fonts/roboto_white_36/font_0.png").
  const std::vector<std::string>& pages() const { return pages_; }
  // Null when the font has no glyph for the code point.
  const BitmapGlyph* glyph(uint32_t id) const;
  int kerning(uint32_t first, uint32_t second) const;

 private:
  int lineHeight_ = 0;
  int base_ = 0;
  std::vector<std::string> pages_;
  std::map<uint32_t, BitmapGlyph> glyphs_;
  std::map<uint64_t, int> kernings_;
};

// Parsed fonts by full path (or by name when the file is missing) for one run: a picture has up
// to 29 numbered dots, each with a label. The engine owns it.
class BitmapFontCache {
 public:
  static BitmapFontCache& instance();  // the running engine's
  // The font at `name` through FileSystem, parsed once; null (logged once) when missing or broken.
  std::shared_ptr<const BitmapFont> load(const std::string& name);

 private:
  std::map<std::string, std::shared_ptr<const BitmapFont>> fonts_;
};

}  // namespace engine
