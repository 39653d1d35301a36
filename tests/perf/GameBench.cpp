// The play scene's own cost: a frame while a finger traces the octopus (drawing built but not
// rasterised), and dealing a picture beside libpng alone decoding the same two PNG files.
#include <benchmark/benchmark.h>
#include <png.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "GameLayer.h"
#include "GameScreen.h"
#include "GameSlide.h"
#include "NullRenderBackend.h"
#include "OctopusTracer.h"
#include "PerfGame.h"
#include "Settings.h"
#include "TrazelPoint.h"
#include "engine/app/Engine.h"
#include "engine/files/FileSystem.h"
#include "engine/render/SoftwareRenderBackend.h"

namespace {

// One finger tracing the octopus dot to dot, one frame per step; when the picture is done the
// octopus is dealt again (not timed) and the tracing starts over.
void tracingOctopusFrame(benchmark::State& state) {
  PerfGame game(std::make_unique<NullRenderBackend>(1366, 768), {OctopusTracer::kOctopus});
  OctopusTracer tracer(game);
  if (!tracer.ok()) return state.SkipWithError("no octopus");
  for (auto _ : state) {
    if (tracer.step()) {
      state.PauseTiming();
      tracer.dealAgain();
      state.ResumeTiming();
    }
  }
}

// setActive(true) for every picture in turn, the textures uploaded to the software renderer,
// from a page cleared beforehand (not timed) so each deal decodes its files afresh.
void deal(benchmark::State& state, std::unique_ptr<engine::RenderBackend> renderer) {
  PerfGame game(std::move(renderer), {0});
  if (!game.ok()) return state.SkipWithError("no play scene");
  int value = 0;
  for (auto _ : state) {
    state.PauseTiming();
    GameScreen* page = game.activePage();
    page->setActive(false);
    Settings::saveShuffleArray({value});
    value = (value + 1) % GameSlide::kPictureCount;
    state.ResumeTiming();
    page->setActive(true);
    benchmark::DoNotOptimize(page->getPictureValue());
  }
}

void dealPicture(benchmark::State& state) { deal(state, std::make_unique<engine::SoftwareRenderBackend>(1366, 768)); }
// The same without the renderer's copy of the pixels (the upload), to tell the two apart.
void dealPictureWithoutUpload(benchmark::State& state) { deal(state, std::make_unique<NullRenderBackend>(1366, 768)); }

std::vector<uint8_t> readAsset(const std::string& name) {
  std::ifstream in(engine::FileSystem::instance().fullPath(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The floor: reading the same background and picture files and decoding them to RGBA with
// libpng's simplified reader into a fresh buffer each time (as a deal gets), nothing else.
void libpngSameTwoFiles(benchmark::State& state) {
  PerfGame game(std::make_unique<NullRenderBackend>(1366, 768), {0});  // for the search paths
  if (!game.ok()) return state.SkipWithError("no play scene");
  int value = 0;
  for (auto _ : state) {
    const GameSlide::CatalogueEntry* entry = GameSlide::catalogueEntry(static_cast<GameSlide::PictureName>(value));
    value = (value + 1) % GameSlide::kPictureCount;
    for (const char* name : {entry->backgroundPath, entry->picturePath}) {
      std::vector<uint8_t> bytes = readAsset(name);
      png_image image{};
      image.version = PNG_IMAGE_VERSION;
      if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return state.SkipWithError(name);
      image.format = PNG_FORMAT_RGBA;
      std::unique_ptr<uint8_t[]> pixels(new uint8_t[PNG_IMAGE_SIZE(image)]);
      if (!png_image_finish_read(&image, nullptr, pixels.get(), 0, nullptr)) return state.SkipWithError(name);
      benchmark::DoNotOptimize(pixels.get());
    }
  }
}

}  // namespace

BENCHMARK(tracingOctopusFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
// Whole rounds of the catalogue, so both run over the same files.
BENCHMARK(dealPicture)->Unit(benchmark::kMillisecond)->Iterations(GameSlide::kPictureCount * 2);
BENCHMARK(dealPictureWithoutUpload)->Unit(benchmark::kMillisecond)->Iterations(GameSlide::kPictureCount * 2);
BENCHMARK(libpngSameTwoFiles)->Unit(benchmark::kMillisecond)->Iterations(GameSlide::kPictureCount * 2);
BENCHMARK_MAIN();
