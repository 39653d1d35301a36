/*
 * Paints a grid of fixed-size tiles on one cairo surface and writes it as a PNG. make picks the
 * pictures, sizes the sheet, and loads the number font and the dot image before any tile, because
 * a failure there ends the run. Each tile is then built from back to front: background, picture,
 * outline through the dots, discs with their numbers, caption. The helpers save and restore the
 * cairo state around their transforms and clips, so one context serves the whole sheet.
 */
#include "tools/assetgen/ContactSheet.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "tools/assetgen/Log.h"

namespace assetgen {

namespace {

// At kPictureScale an 800 x 480 picture takes 360 x 216 of the tile, which leaves 20 px at the
// sides and 12 px above and below. The other two scales come to 0.25 and 0.4.
constexpr int kTileWidth = 400, kTileHeight = 240;
// The game draws the 800 px picture at 0.9, the dot pictures at 0.5 and the numbers at 0.8 of
// the font; the sheet draws the picture at kPictureScale and the rest in proportion.
constexpr double kPictureScale = 0.45, kDotScale = 0.5 / 0.9 * kPictureScale, kLabelScale = 0.8 / 0.9 * kPictureScale;

// All values are in font pixels: the box on the page, the shift from the pen to the box, and the
// step to the next digit.
struct Glyph {
  int x = 0, y = 0, width = 0, height = 0, xOffset = 0, yOffset = 0, xAdvance = 0;
};

// The generated number font: its glyph boxes and its page.
struct NumberFont {
  std::map<char, Glyph> glyphs;
  int lineHeight = 0;
  cairo_surface_t* page = nullptr;

  // A missing file is not reported here; it leaves the glyphs empty or the page in an error state,
  // which ok() shows.
  explicit NumberFont(const std::string& dir) {
    std::ifstream in(dir + "/font.fnt");
    for (std::string line; std::getline(in, line);) {
      Glyph g;
      int id = 0;
      if (std::sscanf(line.c_str(), "common lineHeight=%d", &lineHeight) == 1) continue;
      // All eight fields must match in this order, and only digits are kept, so id 49 is stored
      // under '1' and a full set is exactly ten glyphs.
      if (std::sscanf(line.c_str(), "char id=%d x=%d y=%d width=%d height=%d xoffset=%d yoffset=%d xadvance=%d", &id,
                      &g.x, &g.y, &g.width, &g.height, &g.xOffset, &g.yOffset, &g.xAdvance) == 8 &&
          id >= '0' && id <= '9')
        glyphs[static_cast<char>(id)] = g;
    }
    page = cairo_image_surface_create_from_png((dir + "/font_0.png").c_str());
  }
  // The page is owned here. cairo hands back an error surface, not null, when the PNG cannot be
  // read, so it is destroyed either way.
  ~NumberFont() { cairo_surface_destroy(page); }
  bool ok() const { return glyphs.size() == 10 && cairo_surface_status(page) == CAIRO_STATUS_SUCCESS; }

  // The number centred on (x, y) as the game's label places it, at `scale` of the font.
  void draw(cairo_t* cr, const std::string& digits, double x, double y, double scale) const {
    // Call only after ok() and with digits alone, since at() throws for any other character. Two
    // digits with an advance of 20 at scale 0.4 span 16 px, so the pen starts 8 px left of x and
    // moves 8 px for each digit.
    double width = 0;
    for (char c : digits) width += glyphs.at(c).xAdvance;
    double pen = x - width * scale / 2, top = y - lineHeight * scale / 2;
    for (char c : digits) {
      const Glyph& g = glyphs.at(c);
      cairo_save(cr);
      cairo_translate(cr, pen + g.xOffset * scale, top + g.yOffset * scale);
      cairo_scale(cr, scale, scale);
      // The clip keeps the rest of the font page out; the source is shifted so that the glyph's
      // corner on the page falls on the origin.
      cairo_rectangle(cr, 0, 0, g.width, g.height);
      cairo_clip(cr);
      cairo_set_source_surface(cr, page, -g.x, -g.y);
      cairo_paint(cr);
      cairo_restore(cr);
      pen += g.xAdvance * scale;
    }
  }
};

void drawCentred(cairo_t* cr, cairo_surface_t* image, double x, double y, double scale) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, scale, scale);
  // The half-size shift is in image pixels because the scale is already applied, which puts the
  // image's middle on (x, y).
  cairo_set_source_surface(cr, image, -cairo_image_surface_get_width(image) / 2.0,
                           -cairo_image_surface_get_height(image) / 2.0);
  cairo_paint(cr);
  cairo_restore(cr);
}

void drawCover(cairo_t* cr, cairo_surface_t* image, double x, double y, double w, double h) {
  double iw = cairo_image_surface_get_width(image), ih = cairo_image_surface_get_height(image);
  // The larger ratio fills the box with no gaps, and the clip cuts off the excess. A 1000 x 480
  // image in a 400 x 240 box gets max(0.4, 0.5) = 0.5, is drawn 500 wide and loses 50 px on each
  // side.
  double scale = std::max(w / iw, h / ih);
  cairo_save(cr);
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  cairo_translate(cr, x + (w - iw * scale) / 2, y + (h - ih * scale) / 2);
  cairo_scale(cr, scale, scale);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
}

}  // namespace

bool ContactSheet::make(const Catalogue& catalogue, const DotLists& dots, const std::string& assetRoot,
                        const std::vector<std::string>& only, const std::string& outPng, int maxColumns) {
  // Pointers into the catalogue, which must stay unchanged during the call. Tiles follow catalogue
  // order, not the order of `only`.
  std::vector<const Picture*> pictures;
  for (const Picture& p : catalogue.pictures())
    if (only.empty() || std::find(only.begin(), only.end(), p.word) != only.end()) pictures.push_back(&p);
  // Never fewer than one column, nor more than there are pictures, so a short list gives a narrow
  // sheet. Ten pictures with a limit of 8 make (10 + 7) / 8 = 2 rows.
  int columns = std::min<int>(std::max(1, maxColumns), std::max<int>(1, static_cast<int>(pictures.size())));
  int rows = (static_cast<int>(pictures.size()) + columns - 1) / columns;
  cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, columns * kTileWidth, rows * kTileHeight);
  cairo_t* cr = cairo_create(sheet);
  cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
  cairo_paint(cr);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  NumberFont font(assetRoot + "/medium/fonts/roboto_white_36");
  cairo_surface_t* disc = cairo_image_surface_create_from_png((assetRoot + "/medium/dot_blue.png").c_str());
  if (!font.ok() || cairo_surface_status(disc) != CAIRO_STATUS_SUCCESS) {
    ASSETGEN_LOGE("sheet", "no dot picture or number font in %s", assetRoot.c_str());
    cairo_surface_destroy(disc);
    cairo_destroy(cr);
    cairo_surface_destroy(sheet);
    return false;
  }

  for (size_t i = 0; i < pictures.size(); ++i) {
    const Picture& p = *pictures[i];
    // With 8 columns, i = 9 lands in column 1 of row 1, at (400, 240).
    double tx = static_cast<double>(i % columns) * kTileWidth, ty = static_cast<double>(i / columns) * kTileHeight;
    cairo_surface_t* background = cairo_image_surface_create_from_png((assetRoot + "/medium/" + p.background).c_str());
    // An unreadable background or picture does not stop the sheet: that layer is left out and the
    // tile goes on.
    if (cairo_surface_status(background) == CAIRO_STATUS_SUCCESS)
      drawCover(cr, background, tx, ty, kTileWidth, kTileHeight);
    cairo_surface_destroy(background);

    // The picture as the game shows it: 0.9 of its size, centred, here at tile scale.
    const double pw = 800 * kPictureScale, ph = 480 * kPictureScale;
    double px = tx + (kTileWidth - pw) / 2, py = ty + (kTileHeight - ph) / 2;
    cairo_surface_t* image = cairo_image_surface_create_from_png((assetRoot + "/medium/" + p.picture).c_str());
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
      cairo_save(cr);
      cairo_translate(cr, px, py);
      cairo_scale(cr, kPictureScale, kPictureScale);
      cairo_set_source_surface(cr, image, 0, 0);
      cairo_paint(cr);
      cairo_restore(cr);
    }
    cairo_surface_destroy(image);

    // A picture without a dot list gets only its caption on top.
    if (const std::vector<GridPoint>* list = DotsFile::find(dots, p.word)) {
      cairo_set_line_width(cr, 1.5);
      cairo_set_source_rgba(cr, 1.0, 0.2, 0.6, 0.9);
      // One step past the end wraps to dot 1 and closes the outline. The test for an empty list
      // also keeps the modulo below from dividing by zero.
      for (size_t d = 0; d <= list->size() && !list->empty(); ++d) {
        const GridPoint& g = (*list)[d % list->size()];
        // Grid y grows upwards while cairo's grows downwards, so y is taken from the bottom edge:
        // g.y = 0 lies at py + ph and g.y = kRows at py.
        double x = px + g.x * pw / DotGrid::kColumns, y = py + ph - g.y * ph / DotGrid::kRows;
        d ? cairo_line_to(cr, x, y) : cairo_move_to(cr, x, y);
      }
      cairo_stroke(cr);
      // Each disc and number as the game draws them, later dots over earlier ones; dot 1 ringed.
      for (size_t d = 0; d < list->size(); ++d) {
        const GridPoint& g = (*list)[d];
        double x = px + g.x * pw / DotGrid::kColumns, y = py + ph - g.y * ph / DotGrid::kRows;
        drawCentred(cr, disc, x, y, kDotScale);
        font.draw(cr, std::to_string(d + 1), x, y, kLabelScale);
        if (d == 0) {
          cairo_set_line_width(cr, 1.5);
          cairo_set_source_rgb(cr, 1.0, 0.6, 0.0);
          // The radius is 96 * 0.25 * 0.36 = 8.64 px on the sheet.
          cairo_arc(cr, x, y, 96 * kDotScale * 0.36, 0, 2 * M_PI);
          cairo_stroke(cr);
        }
      }
    }
    cairo_set_font_size(cr, 16);
    cairo_move_to(cr, tx + 6, ty + 20);
    // The caption is drawn in black first, then in white one pixel up and left, so the black acts
    // as a shadow and the name reads on light and dark backgrounds.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_show_text(cr, (std::to_string(p.value) + " " + p.word).c_str());
    cairo_move_to(cr, tx + 5, ty + 19);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_show_text(cr, (std::to_string(p.value) + " " + p.word).c_str());
  }
  cairo_surface_destroy(disc);
  cairo_destroy(cr);
  // The surface outlives its context, so it can still be written here, and it is released whether
  // or not the write worked.
  bool ok = cairo_surface_write_to_png(sheet, outPng.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(sheet);
  if (!ok) ASSETGEN_LOGE("sheet", "cannot write %s", outPng.c_str());
  return ok;
}

}  // namespace assetgen
