#include "tools/assetgen/ContactSheet.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "tools/assetgen/Log.h"

namespace assetgen {

namespace {

constexpr int kTileWidth = 400, kTileHeight = 240;

void drawCover(cairo_t* cr, cairo_surface_t* image, double x, double y, double w, double h) {
  double iw = cairo_image_surface_get_width(image), ih = cairo_image_surface_get_height(image);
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
  std::vector<const Picture*> pictures;
  for (const Picture& p : catalogue.pictures())
    if (only.empty() || std::find(only.begin(), only.end(), p.word) != only.end()) pictures.push_back(&p);
  int columns = std::min<int>(std::max(1, maxColumns), std::max<int>(1, static_cast<int>(pictures.size())));
  int rows = (static_cast<int>(pictures.size()) + columns - 1) / columns;
  cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, columns * kTileWidth, rows * kTileHeight);
  cairo_t* cr = cairo_create(sheet);
  cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
  cairo_paint(cr);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);

  for (size_t i = 0; i < pictures.size(); ++i) {
    const Picture& p = *pictures[i];
    double tx = static_cast<double>(i % columns) * kTileWidth, ty = static_cast<double>(i / columns) * kTileHeight;
    cairo_surface_t* background = cairo_image_surface_create_from_png((assetRoot + "/medium/" + p.background).c_str());
    if (cairo_surface_status(background) == CAIRO_STATUS_SUCCESS)
      drawCover(cr, background, tx, ty, kTileWidth, kTileHeight);
    cairo_surface_destroy(background);

    // The picture as the game shows it: 0.9 of its size, centred, here at tile scale.
    const double scale = 0.45, pw = 800 * scale, ph = 480 * scale;
    double px = tx + (kTileWidth - pw) / 2, py = ty + (kTileHeight - ph) / 2;
    cairo_surface_t* image = cairo_image_surface_create_from_png((assetRoot + "/medium/" + p.picture).c_str());
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
      cairo_save(cr);
      cairo_translate(cr, px, py);
      cairo_scale(cr, scale, scale);
      cairo_set_source_surface(cr, image, 0, 0);
      cairo_paint(cr);
      cairo_restore(cr);
    }
    cairo_surface_destroy(image);

    if (const std::vector<GridPoint>* list = DotsFile::find(dots, p.word)) {
      cairo_set_line_width(cr, 1.5);
      cairo_set_source_rgba(cr, 1.0, 0.2, 0.6, 0.9);
      for (size_t d = 0; d <= list->size() && !list->empty(); ++d) {
        const GridPoint& g = (*list)[d % list->size()];
        double x = px + g.x * pw / 25, y = py + ph - g.y * ph / 15;
        d ? cairo_line_to(cr, x, y) : cairo_move_to(cr, x, y);
      }
      cairo_stroke(cr);
      cairo_set_font_size(cr, 9);
      for (size_t d = 0; d < list->size(); ++d) {
        const GridPoint& g = (*list)[d];
        double x = px + g.x * pw / 25, y = py + ph - g.y * ph / 15;
        cairo_arc(cr, x, y, 6, 0, 2 * M_PI);
        cairo_set_source_rgb(cr, d == 0 ? 0.9 : 0.15, d == 0 ? 0.5 : 0.45, d == 0 ? 0.0 : 0.9);
        cairo_fill(cr);
        std::string number = std::to_string(d + 1);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, number.c_str(), &extents);
        cairo_move_to(cr, x - extents.width / 2 - extents.x_bearing, y + extents.height / 2);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_show_text(cr, number.c_str());
      }
    }
    cairo_set_font_size(cr, 16);
    cairo_move_to(cr, tx + 6, ty + 20);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_show_text(cr, (std::to_string(p.value) + " " + p.word).c_str());
    cairo_move_to(cr, tx + 5, ty + 19);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_show_text(cr, (std::to_string(p.value) + " " + p.word).c_str());
  }
  cairo_destroy(cr);
  bool ok = cairo_surface_write_to_png(sheet, outPng.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(sheet);
  if (!ok) ASSETGEN_LOGE("sheet", "cannot write %s", outPng.c_str());
  return ok;
}

}  // namespace assetgen
