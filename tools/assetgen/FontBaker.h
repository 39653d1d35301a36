#pragma once
// Bakes a bitmap font with FreeType: white glyphs with a dark edge on one page, described in
// the BMFont text format. Any thread (each call has its own FreeType library).
#include <cstdint>
#include <string>
#include <vector>

#include "tools/assetgen/Raster.h"

namespace assetgen {

struct BakedFont {
  std::string descriptor;  // the .fnt text
  Raster page;
};

struct FontStyle {
  int pixelSize = 20;  // two digits fit inside a dot's disc at the label's scale
  double edgeWidth = 1.8;  // pixels of dark edge around each glyph
  uint8_t edgeRed = 0x1f, edgeGreen = 0x1a, edgeBlue = 0x3d;
  std::string faceName = "Roboto";
  std::string pageFile = "font_0.png";  // as named in the page line, relative to the .fnt
};

class FontBaker {
 public:
  // The Roboto file to bake from (fontconfig first, then Debian's known path); empty if none.
  static std::string findRoboto();
  // Digits, Latin and Cyrillic letters and common punctuation.
  static std::vector<uint32_t> defaultCharacters();
  // False with one log line when the face cannot be opened; glyphs the face lacks are skipped.
  static bool bake(const std::string& fontFile, const FontStyle& style,
                   const std::vector<uint32_t>& characters, BakedFont& out);
};

}  // namespace assetgen
