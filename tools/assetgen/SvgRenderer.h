#pragma once
// Renders SVG text to a Raster with librsvg and cairo. Stateless; any thread (each call has its
// own handle and surface).
#include <optional>
#include <string>

#include "tools/assetgen/Raster.h"

namespace assetgen {

struct PixelBox {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  bool empty() const { return right <= left || bottom <= top; }
};

class SvgRenderer {
 public:
  // The document's own size in pixels (width/height, else its viewBox); nullopt if it does not
  // parse. `name` labels the log line.
  static std::optional<std::pair<double, double>> intrinsicSize(const std::string& svg,
                                                                const std::string& name);

  // The document's viewport stretched to exactly width x height (aspect kept, centred).
  // Empty raster with one log line when the SVG does not parse.
  static Raster render(const std::string& svg, int width, int height, const std::string& name);

  // The drawing trimmed of its transparent padding and fitted, centred, inside the canvas less
  // `margin` pixels on every side.
  static Raster renderFitted(const std::string& svg, int width, int height, int margin,
                             const std::string& name);

  // The smallest box holding every pixel whose alpha exceeds `threshold`.
  static PixelBox opaqueBox(const Raster& raster, int threshold);
};

}  // namespace assetgen
