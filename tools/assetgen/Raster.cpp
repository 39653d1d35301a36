/*
 * Composites pixels and moves them to and from PNG. encodePng() gathers libpng's output in memory,
 * and savePng() writes those bytes to a neighbouring temporary file before renaming it over the
 * target. loadPng() decodes into a separate raster and moves it in once decoding has succeeded. An
 * empty byte vector or an empty raster is the sign of failure between these steps.
 */
#include "tools/assetgen/Raster.h"

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "tools/assetgen/Log.h"

namespace assetgen {

Raster::Raster(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height * 4, 0) {}

void Raster::blendOver(const Raster& src, int x, int y) {
  for (int sy = 0; sy < src.height(); ++sy) {
    int dy = y + sy;
    if (dy < 0 || dy >= height_) continue;
    for (int sx = 0; sx < src.width(); ++sx) {
      int dx = x + sx;
      if (dx < 0 || dx >= width_) continue;
      const uint8_t* s = src.pixel(sx, sy);
      uint8_t* d = pixel(dx, dy);
      float sa = s[3] / 255.0f, da = d[3] / 255.0f;
      // Colours are stored unmultiplied, so they are weighted by alpha and divided by the
      // resulting alpha. Source 200 at alpha 128 over an opaque 100 gives about 150.2, stored as
      // 150.
      float oa = sa + da * (1.0f - sa);
      // Both pixels are fully transparent: there is no colour to mix, and the division below would
      // be by zero.
      if (oa <= 0.0f) continue;
      for (int c = 0; c < 3; ++c) {
        float v = (s[c] * sa + d[c] * da * (1.0f - sa)) / oa;
        d[c] = static_cast<uint8_t>(v + 0.5f);
      }
      d[3] = static_cast<uint8_t>(oa * 255.0f + 0.5f);
    }
  }
}

namespace {

// libpng hands over the output in pieces; the io pointer is the vector given to png_set_write_fn.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Needed although it does nothing: with a null flush function libpng falls back to its own, which
// treats the io pointer as a FILE.
void flushNothing(png_structp) {}

}  // namespace

std::vector<uint8_t> Raster::encodePng() const {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return {};
  }
  // libpng reports errors by jumping back here, so a failure in any later call ends in this
  // cleanup and an empty result. A zero width or height, which png_set_IHDR refuses, takes this
  // path too.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, appendBytes, flushNothing);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width_), static_cast<png_uint_32>(height_), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height_; ++y) png_write_row(png, const_cast<png_bytep>(pixel(0, y)));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

bool Raster::savePng(const std::string& path) const {
  std::vector<uint8_t> bytes = encodePng();
  if (bytes.empty()) {
    ASSETGEN_LOGE("png", "cannot encode %s", path.c_str());
    return false;
  }
  // A failure here is not reported on its own; a folder that is missing makes the fopen below
  // fail. The rename later sets `ignored` afresh.
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  std::string temporary = path + ".tmp";
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(temporary.c_str(), "wb"), std::fclose);
  // Flushing here brings out write errors still held in the buffer, since the result of fclose is
  // dropped by the unique_ptr.
  if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() ||
      std::fflush(file.get()) != 0) {
    ASSETGEN_LOGE("png", "cannot write %s", path.c_str());
    return false;
  }
  // Closes the file before the rename, so the target name appears with its full content.
  file.reset();
  std::filesystem::rename(temporary, path, ignored);
  if (ignored) {
    ASSETGEN_LOGE("png", "cannot rename into %s", path.c_str());
    return false;
  }
  return true;
}

bool Raster::loadPng(const std::string& path) {
  *this = Raster();
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    ASSETGEN_LOGE("png", "cannot read %s: %s", path.c_str(), image.message);
    return false;
  }
  // The output format must be set between the begin and finish calls; libpng then converts
  // whatever the file holds. The zero stride below means tightly packed rows, as in `pixels_`.
  image.format = PNG_FORMAT_RGBA;
  Raster decoded(static_cast<int>(image.width), static_cast<int>(image.height));
  if (!png_image_finish_read(&image, nullptr, decoded.pixels_.data(), 0, nullptr)) {
    ASSETGEN_LOGE("png", "cannot decode %s: %s", path.c_str(), image.message);
    png_image_free(&image);
    return false;
  }
  *this = std::move(decoded);
  return true;
}

}  // namespace assetgen
