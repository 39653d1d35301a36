// Another decoder from Debian beside libpng on the game's own pictures: every background and
// finished picture of the catalogue, read from disk and decoded to RGBA8 into a fresh buffer.
// libspng runs with its limits set as a downloaded picture would need them (the image size
// bounded like engine::Image's, ancillary chunks capped), so the figure does not buy speed
// with safety.
#include <benchmark/benchmark.h>
#include <png.h>
#include <spng.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "GameSlide.h"

namespace {

std::vector<std::vector<uint8_t>> catalogueFiles() {
  std::vector<std::vector<uint8_t>> files;
  const std::string root = std::string(DOTGAME_ASSET_ROOT) + "/medium/";
  for (int value = 0; value < GameSlide::kPictureCount; ++value) {
    const GameSlide::CatalogueEntry* entry = GameSlide::catalogueEntry(static_cast<GameSlide::PictureName>(value));
    for (const char* name : {entry->backgroundPath, entry->picturePath}) {
      std::ifstream in(root + name, std::ios::binary);
      files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  return files;
}

const std::vector<std::vector<uint8_t>>& files() {
  static const std::vector<std::vector<uint8_t>> all = catalogueFiles();
  return all;
}

void libpngDecode(benchmark::State& state) {
  size_t next = 0;
  for (auto _ : state) {
    const std::vector<uint8_t>& bytes = files()[next++ % files().size()];
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return state.SkipWithError("libpng");
    image.format = PNG_FORMAT_RGBA;
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[PNG_IMAGE_SIZE(image)]);
    if (!png_image_finish_read(&image, nullptr, pixels.get(), 0, nullptr)) return state.SkipWithError("libpng");
    benchmark::DoNotOptimize(pixels.get());
  }
}

void spngDecode(benchmark::State& state) {
  size_t next = 0;
  for (auto _ : state) {
    const std::vector<uint8_t>& bytes = files()[next++ % files().size()];
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> context(spng_ctx_new(0), spng_ctx_free);
    spng_set_image_limits(context.get(), 8192, 8192);
    spng_set_chunk_limits(context.get(), 1 << 20, 4 << 20);
    spng_set_png_buffer(context.get(), bytes.data(), bytes.size());
    size_t size = 0;
    if (spng_decoded_image_size(context.get(), SPNG_FMT_RGBA8, &size) != 0) return state.SkipWithError("spng");
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[size]);
    if (spng_decode_image(context.get(), pixels.get(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0)
      return state.SkipWithError("spng");
    benchmark::DoNotOptimize(pixels.get());
  }
}

}  // namespace

// Whole rounds of the catalogue's 268 files.
BENCHMARK(libpngDecode)->Unit(benchmark::kMillisecond)->Iterations(268 * 2);
BENCHMARK(spngDecode)->Unit(benchmark::kMillisecond)->Iterations(268 * 2);
BENCHMARK_MAIN();
