/*
 * Finds a font file, picks the characters and turns them into one page image plus its text
 * descriptor. `bake` renders each glyph twice through `coverage`, stroked for the dark edge and
 * plain for the white fill, and keeps both in one box. It then places the boxes on shelves, blends
 * the two coverages into the page and writes the same positions into the descriptor. Placement has
 * to come before the last two steps, since both read it. Nothing is written to disk here.
 */
#include "tools/assetgen/FontBaker.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "tools/assetgen/Log.h"

namespace assetgen {

std::string FontBaker::findRoboto() {
  std::string found;
  if (FcConfig* config = FcInitLoadConfigAndFonts()) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Roboto:style=Medium"));
    // Both substitutions must run before `FcFontMatch`, which expects the configured rules and
    // defaults to be filled in.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
      FcChar8* family = nullptr;
      FcChar8* file = nullptr;
      // Fontconfig always answers with something; only a Roboto answer will do.
      if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
          FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
          std::string(reinterpret_cast<char*>(family)) == "Roboto")
        found = reinterpret_cast<char*>(file);
      // `family` and `file` point into `match`, so the path had to be copied into `found` before
      // this.
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
  }
  if (found.empty()) {
    const char* known = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Medium.ttf";
    if (std::filesystem::exists(known)) found = known;
  }
  return found;
}

std::vector<uint32_t> FontBaker::defaultCharacters() {
  std::vector<uint32_t> out;
  for (uint32_t c = 0x20; c <= 0x7e; ++c) out.push_back(c);
  for (uint32_t c = 0x410; c <= 0x44f; ++c) out.push_back(c);  // А..я
  for (uint32_t c : {0x401u, 0x451u, 0xabu, 0xbbu, 0xa0u, 0x2013u, 0x2014u, 0x2019u, 0x201cu, 0x201du,
                     0x201eu, 0x2026u, 0x2116u})
    out.push_back(c);
  // The extras were appended last, but many have lower codes than the Cyrillic letters; `bake`
  // keeps this sorted order in the page and the descriptor.
  std::sort(out.begin(), out.end());
  return out;
}

namespace {

// One glyph between rendering and composing. `edge` and `fill` share the stroked box, so one index
// addresses the same pixel in both.
struct GlyphImage {
  uint32_t id = 0;
  int width = 0, height = 0, xOffset = 0, yOffset = 0, xAdvance = 0;
  std::vector<uint8_t> edge, fill;  // coverage, width * height each
  int x = 0, y = 0;                 // place in the page
};

// Renders a glyph (copied) to a coverage bitmap, optionally stroked outward first.
bool coverage(FT_Glyph source, FT_Stroker stroker, FT_BitmapGlyph& out) {
  // Works on a copy because stroking and rendering replace the glyph they are given, and the
  // caller needs `source` for its second pass. On success the caller owns `out` and must release
  // it.
  FT_Glyph glyph = nullptr;
  if (FT_Glyph_Copy(source, &glyph)) return false;
  if (stroker && FT_Glyph_StrokeBorder(&glyph, stroker, 0, 1)) {
    FT_Done_Glyph(glyph);
    return false;
  }
  if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1)) {
    FT_Done_Glyph(glyph);
    return false;
  }
  out = reinterpret_cast<FT_BitmapGlyph>(glyph);
  return true;
}

}  // namespace

bool FontBaker::bake(const std::string& fontFile, const FontStyle& style,
                     const std::vector<uint32_t>& characters, BakedFont& out) {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) || FT_New_Face(library, fontFile.c_str(), 0, &face) ||
      FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(style.pixelSize))) {
    ASSETGEN_LOGE("font", "cannot open %s at %d px", fontFile.c_str(), style.pixelSize);
    // Closing the library also releases a face that was opened before the size was refused.
    if (library) FT_Done_FreeType(library);
    return false;
  }
  FT_Stroker stroker = nullptr;
  FT_Stroker_New(library, &stroker);
  // The stroker takes its radius in 64ths of a pixel: a width of 1.8 becomes 115.
  FT_Stroker_Set(stroker, static_cast<FT_Fixed>(std::lround(style.edgeWidth * 64)),
                 FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);

  // Rounded up so line metrics leave room for a partly covered edge pixel: 1.8 gives 2, which adds
  // 4 to the line height and 2 to the base.
  const int edge = static_cast<int>(std::ceil(style.edgeWidth));
  const int ascender = static_cast<int>(std::lround(face->size->metrics.ascender / 64.0));
  const int lineHeight = static_cast<int>(std::lround(face->size->metrics.height / 64.0)) + 2 * edge;
  const int base = ascender + edge;

  std::vector<GlyphImage> glyphs;
  for (uint32_t c : characters) {
    FT_UInt index = FT_Get_Char_Index(face, c);
    // Index 0 means the face lacks the character. A plain space is kept even then, as it needs
    // only an advance.
    if (index == 0 && c != 0x20) continue;
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP)) continue;
    GlyphImage g;
    g.id = c;
    g.xAdvance = static_cast<int>(std::lround(face->glyph->advance.x / 64.0));
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(face->glyph, &glyph)) continue;
    FT_BitmapGlyph stroked = nullptr, filled = nullptr;
    // If either rendering fails, the glyph keeps its advance but has an empty box; whichever
    // bitmap was made is still released below.
    if (coverage(glyph, stroker, stroked) && coverage(glyph, nullptr, filled)) {
      g.width = static_cast<int>(stroked->bitmap.width);
      g.height = static_cast<int>(stroked->bitmap.rows);
      g.xOffset = stroked->left;
      // FreeType measures `top` upwards from the baseline, the descriptor downwards from the
      // line's top: base 21 and top 16 give 5.
      g.yOffset = base - stroked->top;
      g.edge.assign(static_cast<size_t>(g.width) * g.height, 0);
      g.fill.assign(g.edge.size(), 0);
      for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
          g.edge[static_cast<size_t>(y) * g.width + x] = stroked->bitmap.buffer[y * stroked->bitmap.pitch + x];
      // Offset of the plain bitmap inside the larger stroked one. With lefts 1 and -1 and tops 14
      // and 16, both shifts are 2, so fill pixel (0, 0) lands at (2, 2).
      int fx = filled->left - stroked->left, fy = stroked->top - filled->top;
      for (int y = 0; y < static_cast<int>(filled->bitmap.rows); ++y)
        for (int x = 0; x < static_cast<int>(filled->bitmap.width); ++x) {
          int tx = x + fx, ty = y + fy;
          if (tx < 0 || ty < 0 || tx >= g.width || ty >= g.height) continue;
          g.fill[static_cast<size_t>(ty) * g.width + tx] = filled->bitmap.buffer[y * filled->bitmap.pitch + x];
        }
    }
    if (stroked) FT_Done_Glyph(reinterpret_cast<FT_Glyph>(stroked));
    if (filled) FT_Done_Glyph(reinterpret_cast<FT_Glyph>(filled));
    FT_Done_Glyph(glyph);
    if (c == 0x20 || c == 0xa0) g.width = g.height = 0, g.edge.clear(), g.fill.clear();
    glyphs.push_back(std::move(g));
  }
  // The coverage now lives in `glyphs`, so FreeType can close before packing; the stroker and face
  // go before the library that owns them.
  FT_Stroker_Done(stroker);
  FT_Done_Face(face);
  FT_Done_FreeType(library);

  // Shelf packing in the order given, two pixels apart so filtering never bleeds.
  const int pageWidth = 512, gap = 2;
  int x = gap, y = gap, shelf = 0;
  for (GlyphImage& g : glyphs) {
    // Starts a new shelf below the tallest glyph of the current one. At x = 500 a 12 pixel glyph
    // would need 514, so it wraps to x = 2.
    if (x + g.width + gap > pageWidth) x = gap, y += shelf + gap, shelf = 0;
    g.x = x, g.y = y;
    x += g.width + gap;
    shelf = std::max(shelf, g.height);
  }
  // Doubles until the last shelf and its gap fit: a need of 112 gives 128.
  int pageHeight = 64;
  while (pageHeight < y + shelf + gap) pageHeight *= 2;

  out.page = Raster(pageWidth, pageHeight);
  for (const GlyphImage& g : glyphs)
    for (int gy = 0; gy < g.height; ++gy)
      for (int gx = 0; gx < g.width; ++gx) {
        size_t i = static_cast<size_t>(gy) * g.width + gx;
        // White fill over the dark edge, straight alpha.
        double fa = g.fill[i] / 255.0, ea = std::max(g.edge[i], g.fill[i]) / 255.0;
        if (ea <= 0) continue;
        // Since `ea` is at least `fa`, the share stays within 0 to 1. With fill 0.5 under full
        // edge coverage, a red edge value of 31 becomes 143 at full alpha.
        double white = fa / ea;  // share of the covered pixel that is fill
        uint8_t* p = out.page.pixel(g.x + gx, g.y + gy);
        p[0] = static_cast<uint8_t>(std::lround(style.edgeRed + (255 - style.edgeRed) * white));
        p[1] = static_cast<uint8_t>(std::lround(style.edgeGreen + (255 - style.edgeGreen) * white));
        p[2] = static_cast<uint8_t>(std::lround(style.edgeBlue + (255 - style.edgeBlue) * white));
        p[3] = static_cast<uint8_t>(std::lround(ea * 255));
      }

  std::ostringstream fnt;
  fnt << "info face=\"" << style.faceName << "\" size=" << style.pixelSize
      << " bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1 padding=0,0,0,0"
      << " spacing=" << gap << "," << gap << " outline=" << edge << "\n";
  fnt << "common lineHeight=" << lineHeight << " base=" << base << " scaleW=" << pageWidth
      << " scaleH=" << pageHeight << " pages=1 packed=0 alphaChnl=0 redChnl=0 greenChnl=0 blueChnl=0\n";
  fnt << "page id=0 file=\"" << style.pageFile << "\"\n";
  // Counts the glyphs kept, not the characters asked for, so it matches the lines that follow.
  fnt << "chars count=" << glyphs.size() << "\n";
  for (const GlyphImage& g : glyphs)
    fnt << "char id=" << g.id << " x=" << g.x << " y=" << g.y << " width=" << g.width
        << " height=" << g.height << " xoffset=" << g.xOffset << " yoffset=" << g.yOffset
        << " xadvance=" << g.xAdvance << " page=0 chnl=15\n";
  out.descriptor = fnt.str();
  return true;
}

}  // namespace assetgen
