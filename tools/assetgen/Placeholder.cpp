/*
 * Writes SVG documents as plain text. The three drawing functions share one pattern: header()
 * opens the document and sets its pixel size, shapes and label() text are appended, and the
 * closing tag ends it. No state is kept, so the same arguments give the same text. interface()
 * takes its canvas from interfaceSize(), so both agree on the size of a given name.
 */
#include "tools/assetgen/Placeholder.h"

#include <algorithm>
#include <cstdio>

namespace assetgen {

namespace {

std::string header(int w, int h) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(w) + "\" height=\"" +
         std::to_string(h) + "\" viewBox=\"0 0 " + std::to_string(w) + " " + std::to_string(h) + "\">";
}

// `y` is the text's baseline, while the middle anchor centres it on `x`; callers put `y` a little
// below the visual centre.
std::string label(int x, int y, int size, const std::string& text, const char* fill = "#303030") {
  return "<text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
         "\" font-family=\"DejaVu Sans\" font-weight=\"bold\" font-size=\"" + std::to_string(size) +
         "\" text-anchor=\"middle\" fill=\"" + fill + "\">" + text + "</text>";
}

// 32-bit FNV-1a. The unsigned arithmetic wraps by design, and reading the text as unsigned char
// keeps bytes above 127 from being sign-extended.
unsigned hashOf(const std::string& text) {
  unsigned h = 2166136261u;
  for (unsigned char c : text) h = (h ^ c) * 16777619u;
  return h;
}

}  // namespace

std::string Placeholder::picture(const std::string& word, const std::vector<GridPoint>& outline) {
  std::string svg = header(DotGrid::kPictureWidth, DotGrid::kPictureHeight);
  svg += "<defs><pattern id=\"hatch\" width=\"24\" height=\"24\" patternUnits=\"userSpaceOnUse\" "
         "patternTransform=\"rotate(45)\"><rect width=\"24\" height=\"24\" fill=\"#c8c8c8\"/>"
         "<rect width=\"12\" height=\"24\" fill=\"#b0b0b0\"/></pattern></defs>";
  // The ellipse spans 16 to 784 across and 16 to 464 down, so its 6-pixel stroke stays inside the
  // 800 x 480 canvas.
  if (outline.empty()) {
    svg += "<ellipse cx=\"400\" cy=\"240\" rx=\"384\" ry=\"224\" fill=\"url(#hatch)\" "
           "stroke=\"#ff00ff\" stroke-width=\"6\" stroke-dasharray=\"18 10\"/>";
  } else {
    // An SVG polygon closes itself, so the first dot is not repeated at the end.
    svg += "<polygon fill=\"url(#hatch)\" points=\"";
    char point[48];
    for (const GridPoint& g : outline) {
      PixelPoint p = DotGrid::toPixel(g);
      std::snprintf(point, sizeof point, "%.2f,%.2f ", p.x, p.y);
      svg += point;
    }
    svg += "\"/>";
  }
  svg += label(400, 230, 44, "PLACEHOLDER", "#ff00ff") + label(400, 290, 40, word);
  return svg + "</svg>";
}

std::string Placeholder::background(const std::string& folder) {
  unsigned h = hashOf(folder);
  char top[8], bottom[8];
  // The ranges keep channels between 150 and 249 here, and between 110 and 219 below, so each
  // prints as two hex digits. "#rrggbb" and its terminator then fill the 8-byte buffers exactly.
  std::snprintf(top, sizeof top, "#%02x%02x%02x", 150 + h % 90, 170 + (h >> 8) % 70, 190 + (h >> 16) % 60);
  std::snprintf(bottom, sizeof bottom, "#%02x%02x%02x", 120 + (h >> 4) % 80, 160 + (h >> 12) % 60, 110 + (h >> 20) % 60);
  std::string svg = header(2048, 1024);
  svg += std::string("<defs><linearGradient id=\"sky\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">") +
         "<stop offset=\"0\" stop-color=\"" + top + "\"/><stop offset=\"1\" stop-color=\"" + bottom +
         "\"/></linearGradient></defs><rect width=\"2048\" height=\"1024\" fill=\"url(#sky)\"/>"
         "<rect x=\"8\" y=\"8\" width=\"2032\" height=\"1008\" fill=\"none\" stroke=\"#ff00ff\" "
         "stroke-width=\"8\" stroke-dasharray=\"40 20\"/>";
  svg += label(1024, 120, 56, "PLACEHOLDER " + folder, "#ff00ff");
  return svg + "</svg>";
}

// The first match wins, so the menu_drop prefix must be tested before the wider menuItems/ one, or
// those images would get 128 x 128 instead of 200 x 100.
std::pair<int, int> Placeholder::interfaceSize(const std::string& name) {
  if (name == "splash") return {2048, 1024};
  if (name.rfind("buttons/", 0) == 0) return {160, 160};
  if (name == "dot_blue" || name == "dot_purple") return {96, 96};
  if (name.rfind("menuItems/menu_drop", 0) == 0) return {200, 100};
  if (name.rfind("menuItems/", 0) == 0) return {128, 128};
  if (name == "parantelGate/locker") return {200, 240};
  if (name == "appsShelf/close_button") return {96, 96};
  return {128, 128};
}

std::string Placeholder::interface(const std::string& name) {
  auto [w, h] = interfaceSize(name);
  std::string svg = header(w, h);
  std::string colour = name == "dot_purple" ? "#9b3fd1" : name == "dot_blue" ? "#2f7de1" : "#c8c8c8";
  // For a 96-pixel dot the radius is 48 - 4 = 44; half the stroke takes it to 45.5, still inside
  // the canvas.
  if (name.rfind("dot_", 0) == 0) {
    svg += "<circle cx=\"" + std::to_string(w / 2) + "\" cy=\"" + std::to_string(h / 2) + "\" r=\"" +
           std::to_string(w / 2 - 4) + "\" fill=\"" + colour + "\" stroke=\"#ff00ff\" stroke-width=\"3\" "
           "stroke-dasharray=\"8 5\"/>";
  } else {
    svg += "<rect x=\"3\" y=\"3\" width=\"" + std::to_string(w - 6) + "\" height=\"" + std::to_string(h - 6) +
           "\" rx=\"12\" fill=\"" + colour + "\" stroke=\"#ff00ff\" stroke-width=\"4\" stroke-dasharray=\"12 6\"/>";
  }
  // The text is a sixth of the shorter side: a 200 x 100 image gets size 16 with its baseline at
  // 50 + 6 = 56.
  svg += label(w / 2, h / 2 + h / 16, std::max(10, std::min(w, h) / 6), "PH", "#ff00ff");
  return svg + "</svg>";
}

}  // namespace assetgen
