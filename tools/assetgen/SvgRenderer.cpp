/*
 * Parses SVG text into a librsvg handle, draws it on a cairo surface and converts the result to
 * straight RGBA. render() draws once, into the full canvas. renderFitted() draws twice: a large
 * probe to find where the drawing's visible pixels lie, then the final picture with the viewport
 * placed so that this box fills the space inside the margin. Failures are logged where they occur
 * and travel up as a null handle, an empty optional or an empty raster.
 */
#include "tools/assetgen/SvgRenderer.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "tools/assetgen/Log.h"

namespace assetgen {

namespace {

struct HandleDeleter {
  void operator()(RsvgHandle* handle) const { g_object_unref(handle); }
};
using Handle = std::unique_ptr<RsvgHandle, HandleDeleter>;

// Returns null after logging; the callers test the handle before using it. The handle owns the
// parsed document until it goes out of scope.
Handle parse(const std::string& svg, const std::string& name) {
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()),
                                                 svg.size(), &error);
  if (!handle) {
    ASSETGEN_LOGE("svg", "cannot parse %s: %s", name.c_str(), error ? error->message : "?");
    if (error) g_error_free(error);
    return nullptr;
  }
  // Sets how physical units become pixels: at 96 dpi, one inch is 96 pixels.
  rsvg_handle_set_dpi(handle, 96.0);
  return Handle(handle);
}

std::optional<std::pair<double, double>> sizeOf(RsvgHandle* handle) {
  double w = 0, h = 0;
  // This fails when the width and height cannot be turned into pixels on their own, as with
  // percentages; the viewBox then supplies the size.
  if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) && w > 0 && h > 0) return {{w, h}};
  gboolean hasViewBox = FALSE;
  RsvgRectangle viewBox{};
  rsvg_handle_get_intrinsic_dimensions(handle, nullptr, nullptr, nullptr, nullptr, &hasViewBox,
                                       &viewBox);
  if (hasViewBox && viewBox.width > 0 && viewBox.height > 0) return {{viewBox.width, viewBox.height}};
  return std::nullopt;
}

// Draws the document into `viewport` (in canvas pixels) on a transparent canvas.
Raster draw(RsvgHandle* handle, int width, int height, const RsvgRectangle& viewport,
            const std::string& name) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  GError* error = nullptr;
  bool ok = rsvg_handle_render_document(handle, cr, &viewport, &error);
  cairo_destroy(cr);
  // Cairo must finish pending drawing before the surface's memory is read directly.
  cairo_surface_flush(surface);
  Raster out;
  if (!ok) {
    ASSETGEN_LOGE("svg", "cannot render %s: %s", name.c_str(), error ? error->message : "?");
    if (error) g_error_free(error);
  } else {
    out = Raster(width, height);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // Cairo keeps premultiplied native-endian ARGB words; PNG wants straight RGBA bytes.
    for (int y = 0; y < height; ++y) {
      // The stride is in bytes and can be larger than width * 4, so rows are found through it and
      // not by counting pixels.
      const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
      for (int x = 0; x < width; ++x) {
        uint32_t argb = row[x];
        uint8_t a = static_cast<uint8_t>(argb >> 24);
        uint8_t* p = out.pixel(x, y);
        p[3] = a;
        // The raster starts out zeroed, so a transparent pixel is already right, and skipping it
        // avoids dividing by zero.
        if (a == 0) continue;
        for (int c = 0; c < 3; ++c) {
          // Shifts of 16, 8 and 0 pick red, green and blue in turn.
          unsigned v = (argb >> (16 - 8 * c)) & 0xff;
          // Adding a / 2 rounds to nearest: 64 at alpha 128 becomes (16320 + 64) / 128 = 128.
          p[c] = static_cast<uint8_t>(std::min(255u, (v * 255 + a / 2) / a));
        }
      }
    }
  }
  cairo_surface_destroy(surface);
  return out;
}

}  // namespace

// Also gives nullopt, without a log line, when the document parses but has neither a usable size
// nor a viewBox.
std::optional<std::pair<double, double>> SvgRenderer::intrinsicSize(const std::string& svg,
                                                                    const std::string& name) {
  Handle handle = parse(svg, name);
  if (!handle) return std::nullopt;
  return sizeOf(handle.get());
}

Raster SvgRenderer::render(const std::string& svg, int width, int height, const std::string& name) {
  Handle handle = parse(svg, name);
  if (!handle) return {};
  RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
  return draw(handle.get(), width, height, viewport, name);
}

PixelBox SvgRenderer::opaqueBox(const Raster& raster, int threshold) {
  // Starts inside out, with left and top at the far end, so a raster with no pixel above the
  // threshold yields a box whose empty() is true.
  PixelBox box{raster.width(), raster.height(), 0, 0};
  for (int y = 0; y < raster.height(); ++y)
    for (int x = 0; x < raster.width(); ++x)
      if (raster.alpha(x, y) > threshold) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
      }
  return box;
}

Raster SvgRenderer::renderFitted(const std::string& svg, int width, int height, int margin,
                                 const std::string& name) {
  Handle handle = parse(svg, name);
  if (!handle) return {};
  auto size = sizeOf(handle.get());
  if (!size) {
    ASSETGEN_LOGE("svg", "no size or viewBox in %s", name.c_str());
    return {};
  }
  // A large probe render finds the drawing's box to a fraction of a final pixel; the final
  // render then maps that box straight onto the target, so nothing is resampled.
  const double probe = 2048.0 / std::max(size->first, size->second);
  int pw = static_cast<int>(std::ceil(size->first * probe));
  int ph = static_cast<int>(std::ceil(size->second * probe));
  Raster probed = draw(handle.get(), pw, ph, RsvgRectangle{0, 0, size->first * probe, size->second * probe}, name);
  if (probed.empty()) return {};
  // Pixels with alpha up to 2 count as padding, so the faintest traces do not widen the box.
  PixelBox box = opaqueBox(probed, 2);
  if (box.empty()) {
    ASSETGEN_LOGE("svg", "nothing drawn in %s", name.c_str());
    return {};
  }
  // Dividing by the probe factor takes the box back to document units, the ones the final viewport
  // is worked out in.
  double bx = box.left / probe, by = box.top / probe;
  double bw = (box.right - box.left) / probe, bh = (box.bottom - box.top) / probe;
  double tw = width - 2.0 * margin, th = height - 2.0 * margin;
  // The smaller ratio makes both sides fit. The margin must be less than half of either canvas
  // side, or the space left for the drawing is not positive.
  double scale = std::min(tw / bw, th / bh);
  // Puts the box's centre on the canvas centre. On a 100-pixel width with margin 10, a box from 10
  // to 30 gets scale 4 and offset 50 - 20 * 4 = -30, so it lands on 10 to 90.
  double ox = width / 2.0 - (bx + bw / 2) * scale;
  double oy = height / 2.0 - (by + bh / 2) * scale;
  // The viewport covers the whole document, not just the box, so it may start at negative
  // coordinates and reach past the canvas; what falls outside is cut off.
  RsvgRectangle viewport{ox, oy, size->first * scale, size->second * scale};
  return draw(handle.get(), width, height, viewport, name);
}

}  // namespace assetgen
