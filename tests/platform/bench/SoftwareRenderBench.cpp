// One play-screen frame rasterised by our software backend, beside the same draw calls on
// SDL's own software renderer (SDL_CreateSoftwareRenderer over a surface). The figure that
// matters is the ratio printed at the end.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "engine/render/SoftwareRenderBackend.h"
#include "tests/bench/RatioReporter.h"

namespace {

constexpr int kFrameW = 1366, kFrameH = 768;

// Tightly packed rows of four bytes a pixel, kept in memory so that both renderers upload the same
// data.
struct TexturePixels {
  int width, height;
  std::vector<uint8_t> rgba;
};

// Content with detail and, for the picture and dots, an alpha edge, so blending is exercised.
TexturePixels makeTexture(int w, int h, bool withAlpha) {
  TexturePixels t{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &t.rgba[(size_t(y) * w + x) * 4];
      p[0] = uint8_t(x * 7 + y);
      p[1] = uint8_t(y * 5);
      p[2] = uint8_t((x ^ y) * 3);
      // Distances are fractions of the texture's size, so the opaque shape is a circle on a square
      // texture and an ellipse on the 800x480 one. On the 64x64 dot, 0.2 puts the opaque edge
      // about 28.6 texels from the centre and 0.22 ends the half-transparent ring at about 30.
      const double dx = (x + 0.5) / w - 0.5, dy = (y + 0.5) / h - 0.5;
      p[3] = withAlpha ? (dx * dx + dy * dy < 0.2 ? 255 : (dx * dx + dy * dy < 0.22 ? 128 : 0)) : 255;
    }
  return t;
}

// One draw call. The texture is a position in Scene::textures, and the indices count from the
// start of this draw's own vertices.
struct Draw {
  int texture;  // -1: colour only
  std::vector<engine::RenderVertex> vertices;
  std::vector<uint32_t> indices;
};

void addQuad(Draw& draw, float x, float y, float w, float h, uint8_t r = 255, uint8_t g = 255, uint8_t b = 255,
             uint8_t a = 255) {
  // Taken before the corners are added, so several shapes can share one Draw: a second quad starts
  // at 4 and gets the indices 4, 5, 6, 4, 6, 7.
  const uint32_t base = uint32_t(draw.vertices.size());
  draw.vertices.push_back({x, y, r, g, b, a, 0, 0});
  draw.vertices.push_back({x + w, y, r, g, b, a, 1, 0});
  draw.vertices.push_back({x + w, y + h, r, g, b, a, 1, 1});
  draw.vertices.push_back({x, y + h, r, g, b, a, 0, 1});
  draw.indices.insert(draw.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// A thick line as a quad around the segment.
void addLine(Draw& draw, float x0, float y0, float x1, float y1, float width) {
  // The two ends must differ, since the length is a divisor below.
  const float dx = x1 - x0, dy = y1 - y0, length = std::sqrt(dx * dx + dy * dy);
  // The segment's normal, scaled to half the width. A horizontal segment with width 12 gets (0,
  // 6), so its corners lie 6 above and 6 below it.
  const float nx = -dy / length * width / 2, ny = dx / length * width / 2;
  const uint32_t base = uint32_t(draw.vertices.size());
  for (auto [x, y] : {std::pair{x0 + nx, y0 + ny}, std::pair{x1 + nx, y1 + ny}, std::pair{x1 - nx, y1 - ny},
                      std::pair{x0 - nx, y0 - ny}})
    draw.vertices.push_back({x, y, 255, 105, 180, 255, 0, 0});
  draw.indices.insert(draw.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

struct Scene {
  std::vector<TexturePixels> textures;
  std::vector<Draw> draws;
};

// The play screen: background, picture, 30 dots and the lines joining them, in painter's order.
const Scene& playScene() {
  // Built once, on the first call, so both benchmarks draw identical vertices and textures.
  static const Scene scene = [] {
    Scene s;
    s.textures.push_back(makeTexture(2048, 1024, false));
    s.textures.push_back(makeTexture(800, 480, true));
    s.textures.push_back(makeTexture(64, 64, true));
    Draw background{0, {}, {}};
    addQuad(background, 0, 0, kFrameW, kFrameH);
    Draw picture{1, {}, {}};
    // Centred with its corner at (323, 168). The 800x480 texture is drawn at 0.9 of its size, so
    // it has to be resampled.
    addQuad(picture, (kFrameW - 720) / 2.0f, (kFrameH - 432) / 2.0f, 720, 432);
    Draw lines{-1, {}, {}};
    std::vector<std::pair<float, float>> dots;
    for (int i = 0; i < 30; ++i) {
      // The ring's centre (683, 384) is half the frame size written out as numbers; it doesn't
      // follow kFrameW and kFrameH.
      const double angle = 2 * M_PI * i / 30;
      dots.emplace_back(float(683 + 300 * std::cos(angle)), float(384 + 180 * std::sin(angle)));
    }
    // The modulo closes the ring by joining dot 29 to dot 0. All 30 lines go into one Draw of 120
    // vertices and 180 indices.
    for (int i = 0; i < 30; ++i)
      addLine(lines, dots[i].first, dots[i].second, dots[(i + 1) % 30].first, dots[(i + 1) % 30].second, 12);
    s.draws = {background, picture, lines};
    // Each dot is a draw call of its own, which makes 33 a frame. They come after the lines and so
    // cover the joints.
    for (auto [x, y] : dots) {
      Draw dot{2, {}, {}};
      addQuad(dot, x - 22, y - 22, 44, 44);
      s.draws.push_back(dot);
    }
    return s;
  }();
  return scene;
}

void softwareBackendFrame(benchmark::State& state) {
  const Scene& scene = playScene();
  engine::SoftwareRenderBackend backend(kFrameW, kFrameH);
  std::vector<std::unique_ptr<engine::BackendTexture>> textures;
  // Textures are created outside the timed loop, so only drawing is measured. Their order must
  // match the scene's, because draws refer to them by position.
  for (const TexturePixels& t : scene.textures) textures.push_back(backend.createTexture(t.width, t.height, t.rgba.data()));
  for (auto _ : state) {
    backend.beginFrame(0, 0, 0);
    for (const Draw& draw : scene.draws)
      backend.drawTriangles(draw.texture < 0 ? nullptr : textures[size_t(draw.texture)].get(), draw.vertices,
                            draw.indices);
    backend.endFrame();
    benchmark::DoNotOptimize(backend.drawingPixels().data());
  }
}

void sdlSoftwareRendererFrame(benchmark::State& state) {
  const Scene& scene = playScene();
  // RGBA32 names the byte order in memory, whatever the machine's endianness, so the scene's bytes
  // upload without conversion.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kFrameW, kFrameH, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  if (!surface || !renderer) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  // This mode applies to the untextured lines; textured geometry uses the mode set on its texture
  // below.
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
  std::vector<SDL_Texture*> textures;
  for (const TexturePixels& t : scene.textures) {
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, t.width, t.height);
    SDL_UpdateTexture(texture, nullptr, t.rgba.data(), t.width * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    textures.push_back(texture);
  }
  // Positions, colours and texture coordinates are interleaved in RenderVertex, so all three
  // streams step by the whole vertex. The colour cast below relies on r, g, b and a being four
  // consecutive bytes.
  const int stride = int(sizeof(engine::RenderVertex));
  for (auto _ : state) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    for (const Draw& draw : scene.draws) {
      // Needs a draw with at least one vertex, which holds for each draw in playScene. The final 4
      // in the call is the size of an index in bytes.
      const engine::RenderVertex& first = draw.vertices.front();
      SDL_RenderGeometryRaw(renderer, draw.texture < 0 ? nullptr : textures[size_t(draw.texture)], &first.x, stride,
                            reinterpret_cast<const SDL_Color*>(&first.r), stride, &first.u, stride,
                            int(draw.vertices.size()), draw.indices.data(), int(draw.indices.size()), 4);
    }
    SDL_RenderPresent(renderer);  // flushes the queued commands into the surface
    benchmark::DoNotOptimize(surface->pixels);
  }
  // Textures belong to the renderer and the renderer draws into the surface, so they are released
  // in that order.
  for (SDL_Texture* texture : textures) SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
}

BENCHMARK(softwareBackendFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(sdlSoftwareRendererFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.addRatio("software backend / SDL software renderer, one 1366x768 frame", "softwareBackendFrame",
                    "sdlSoftwareRendererFrame");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
