#pragma once
// Text in a TrueType font found by family name through fontconfig, falling back to a sans font
// that covers Cyrillic when the name is unknown. Rendered with SDL2_ttf into a picture.
#include <memory>
#include <string>

namespace engine {

class Image;

class SystemFont {
 public:
  // Renders UTF-8 `text` (one line; '\n' starts a new line) at `sizePixels` in white with
  // straight alpha coverage into `out`. False with one log line when no font can be opened.
  // Empty text gives true and an empty `out` (0 x 0). Fonts are cached by (family, size).
  static bool renderText(const std::string& family, int sizePixels, const std::string& text, Image& out);
  // The file the family resolves to (after fallback); empty when none.
  static std::string resolve(const std::string& family);
  // Closes the running engine's cached fonts.
  static void clearCache();
};

// The fonts opened during one run, by (family, size), and the files families resolved to; the
// engine owns it and closes them when it goes.
class SystemFontCache {
 public:
  static SystemFontCache& instance();  // the running engine's
  SystemFontCache();
  ~SystemFontCache();
  SystemFontCache(const SystemFontCache&) = delete;
  SystemFontCache& operator=(const SystemFontCache&) = delete;

  struct Fonts;
  Fonts& fonts() { return *fonts_; }

 private:
  std::unique_ptr<Fonts> fonts_;
};

}  // namespace engine
