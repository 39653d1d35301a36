// Decoding the pictures a deal loads (a 2048x1024 background, an 800x480 picture with alpha)
// through Image, beside the same bytes decoded by libpng's own simplified reader into RGBA.
// The ratio shows what Image adds on top of the codec.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "engine/image/Image.h"
#include "tests/bench/RatioReporter.h"

namespace {

std::vector<uint8_t> encodedPicture(int w, int h, bool alpha) {
  std::vector<uint8_t> pixels(size_t(w) * h * 4);
  // The seed is fixed and the unsigned arithmetic wraps, so each run encodes the same pixels.
  uint32_t noise = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &pixels[(size_t(y) * w + x) * 4];
      // The top three bits add 0 to 7 to the red ramp. At x = 2047 the ramp alone is 255, so a
      // grain of 7 gives 262, which the cast wraps to 6.
      noise = noise * 1664525u + 1013904223u;
      // Smooth areas with a little grain, like the generated art.
      p[0] = uint8_t(x / 8 + (noise >> 29));
      p[1] = uint8_t(y / 4);
      p[2] = uint8_t((x + y) / 16);
      // Tiles of 40 pixels cycle through alpha 0, 127 and 254; for example x = 80, y = 0 gives 2 *
      // 127 = 254.
      p[3] = alpha ? uint8_t(((x / 40 + y / 40) % 3) * 127) : 255;
    }
  engine::Image image;
  image.initWithPixels(w, h, std::move(pixels));
  const std::string path =
      (std::filesystem::temp_directory_path() / ("bench-decode-" + std::to_string(getpid()) + ".png")).string();
  image.saveToFile(path);
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  // The stream is still open here, which POSIX allows: the name goes now, the data when the stream
  // closes.
  std::filesystem::remove(path);
  return bytes;
}

const std::vector<uint8_t>& background() {
  // Encoded on the first call and kept. Callers pass the result as an argument, so the encoding is
  // over before the timed loop starts.
  static const std::vector<uint8_t> bytes = encodedPicture(2048, 1024, false);
  return bytes;
}
const std::vector<uint8_t>& picture() {
  static const std::vector<uint8_t> bytes = encodedPicture(800, 480, true);
  return bytes;
}

void decodeWithImage(benchmark::State& state, const std::vector<uint8_t>& bytes) {
  for (auto _ : state) {
    // A fresh Image each time puts its allocation and release inside the measurement, as the pixel
    // vector does on the libpng side.
    engine::Image image;
    if (!image.initWithBytes(bytes)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(image.pixels().data());
  }
}

void decodeWithLibpng(benchmark::State& state, const std::vector<uint8_t>& bytes) {
  for (auto _ : state) {
    png_image image{};
    // libpng requires a zeroed structure with its version set before the read begins.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) state.SkipWithError("read failed");
    // The output format has to be set between the two read calls: PNG_IMAGE_SIZE below combines it
    // with the width and height that the first call filled in.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(pixels.data());
  }
}

void imageBackground(benchmark::State& state) { decodeWithImage(state, background()); }
void libpngBackground(benchmark::State& state) { decodeWithLibpng(state, background()); }
void imagePicture(benchmark::State& state) { decodeWithImage(state, picture()); }
void libpngPicture(benchmark::State& state) { decodeWithLibpng(state, picture()); }

BENCHMARK(imageBackground)->Unit(benchmark::kMillisecond);
BENCHMARK(libpngBackground)->Unit(benchmark::kMillisecond);
BENCHMARK(imagePicture)->Unit(benchmark::kMillisecond);
BENCHMARK(libpngPicture)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.addRatio("Image / libpng simplified reader, background", "imageBackground", "libpngBackground");
  // The last two strings repeat the function names that BENCHMARK registers, so renaming a
  // benchmark means changing them here too.
  reporter.addRatio("Image / libpng simplified reader, picture", "imagePicture", "libpngPicture");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
