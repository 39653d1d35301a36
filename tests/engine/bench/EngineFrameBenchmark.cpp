// Per-frame cost of visiting a scene and building its draw commands (200 sprites and a shape
// node of 30 line segments, submitted to a backend that discards them), beside the cost of
// issuing the same triangles straight to SDL_RenderGeometry on an SDL software renderer over
// an SDL_Surface. run_engine_frame_bench.sh prints the ratio.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/app/SceneManager.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/image/Image.h"
#include "engine/scene/RenderQueue.h"
#include "engine/scene/Scene.h"
#include "engine/scene/ShapeNode.h"
#include "engine/scene/Sprite.h"
#include "engine/textures/Texture.h"

namespace {

constexpr int kWidth = 1366;
constexpr int kHeight = 768;
constexpr int kSprites = 200;
constexpr int kSegments = 30;

class PixelsTexture : public engine::BackendTexture {
 public:
  // Copies w * h pixels of four bytes each, so the caller's buffer may go once the constructor
  // returns.
  PixelsTexture(int w, int h, const uint8_t* rgba) : w_(w), h_(h), pixels_(rgba, rgba + w * h * 4) {}
  int width() const override { return w_; }
  int height() const override { return h_; }
  const std::vector<uint8_t>& pixels() const { return pixels_; }

 private:
  int w_, h_;
  std::vector<uint8_t> pixels_;
};

// Keeps the triangles of one frame when asked to, so the SDL side can replay them.
class CapturingBackend : public engine::RenderBackend {
 public:
  // The vertices and indices are copies because the spans passed to the backend need not outlive
  // the call. The texture is borrowed, and null for a draw without one.
  struct Draw {
    const PixelsTexture* texture;
    std::vector<engine::RenderVertex> vertices;
    std::vector<uint32_t> indices;
  };
  int frameWidth() const override { return kWidth; }
  int frameHeight() const override { return kHeight; }
  std::unique_ptr<engine::BackendTexture> createTexture(int w, int h, const uint8_t* rgba) override {
    return std::make_unique<PixelsTexture>(w, h, rgba);
  }
  void beginFrame(uint8_t, uint8_t, uint8_t) override {}
  void drawTriangles(const engine::BackendTexture* texture, std::span<const engine::RenderVertex> vertices,
                     std::span<const uint32_t> indices) override {
    // With capture off a draw costs next to nothing, so the engine benchmark times the building of
    // commands and not their copying. The cast holds because createTexture above makes only
    // PixelsTexture objects, and it keeps a null pointer null.
    if (capture) {
      draws.push_back({static_cast<const PixelsTexture*>(texture), {vertices.begin(), vertices.end()},
                       {indices.begin(), indices.end()}});
    }
  }
  void endFrame() override {}
  bool readFrame(engine::Image&) override { return false; }

  bool capture = false;
  std::vector<Draw> draws;
};

// The game's line between two dots: a band with a disc at each end.
void addSegment(engine::ShapeNode* shapes, engine::Vec2 from, engine::Vec2 to) {
  const engine::Color4F pink(1.0f, 0.2f, 0.52156866f, 1.0f);
  // Half the band's thickness, about 6.67, since the corners lie this far to either side of the
  // line.
  const float w = 20.0f / 3.0f;
  // A unit vector across the line. The two ends must differ, as equal ones give no direction; the
  // fixture's are always 35 by 40 points apart.
  engine::Vec2 u = (from - to).perpendicular().normalized();
  // The corners go round the outline, along one side and back along the other, so the edges do not
  // cross.
  const engine::Vec2 quad[4] = {to + u * w, from + u * w, from - u * w, to - u * w};
  shapes->drawPolygon(quad, pink, 0, pink);
  shapes->drawDisc(from, 8.0f, pink);
  shapes->drawDisc(to, w, pink);
}

struct Fixture {
  Fixture() {
    auto owned = std::make_unique<CapturingBackend>();
    // The raw pointer is taken before ownership moves to the engine, and is good for as long as
    // the engine lives.
    backend = owned.get();
    engine = std::make_unique<engine::Engine>(std::move(owned));
    engine::SceneManager::instance().setDesignResolution(1280, 768, engine::ResolutionPolicy::FixedHeight);
    scene = engine::Scene::create();
    // The scene comes autoreleased, so without this reference the drain at the end of the
    // constructor would destroy it. The destructor gives the reference back.
    scene->retain();
    engine::Image dot;
    // Alpha is 200 like the colours, so the sprites are translucent and have to be blended.
    dot.initWithPixels(48, 48, std::vector<uint8_t>(48 * 48 * 4, 200));
    engine::Texture* texture = engine::Texture::create(*backend, dot, "");
    for (int i = 0; i < kSprites; ++i) {
      auto* sprite = engine::Sprite::create();
      sprite->initWithTexture(texture);
      // Rows of 20, 64 points apart across and 70 between rows: sprite 199 lands at (1256, 690),
      // inside the 1280 x 768 design area.
      sprite->setPosition(static_cast<float>(40 + (i % 20) * 64), static_cast<float>(60 + (i / 20) * 70));
      sprite->setScale(0.5f);
      scene->addChild(sprite, 2);
    }
    auto* shapes = engine::ShapeNode::create(2);
    for (int i = 0; i < kSegments; ++i) {
      addSegment(shapes, {static_cast<float>(100 + i * 35), 300.0f}, {static_cast<float>(135 + i * 35), 340.0f});
    }
    scene->addChild(shapes, 1);
    // The scene is never handed to the scene manager, so entering and leaving it are done by hand
    // here and in the destructor.
    scene->onEnter();
    engine::AutoreleasePool::instance().drain();
  }
  ~Fixture() {
    // The scene leaves and is released while the engine still exists, because its texture was made
    // by the backend the engine owns.
    scene->onExit();
    scene->release();
    engine.reset();
  }
  // Covers only the visit and the queue. Engine::frame is not called, so actions and timers stay
  // out of the timing.
  void frame(engine::RenderQueue& queue) {
    queue.begin();
    scene->visit(queue, engine::RenderQueue::sceneToPixels(engine::SceneManager::instance().pointsToPixels(), kHeight),
                 1.0f);
    queue.flush();
  }

  CapturingBackend* backend;
  std::unique_ptr<engine::Engine> engine;
  engine::Scene* scene;
};

void BM_EngineVisitAndBuild(benchmark::State& state) {
  Fixture fixture;
  engine::RenderQueue queue(fixture.backend);
  for (auto _ : state) {
    fixture.frame(queue);
    // Using the result keeps the compiler from dropping the work being timed.
    benchmark::DoNotOptimize(queue.trianglesSubmitted());
  }
  state.counters["triangles"] = static_cast<double>(queue.trianglesSubmitted());
  state.counters["drawCalls"] = queue.drawCalls();
}
BENCHMARK(BM_EngineVisitAndBuild)->Unit(benchmark::kMicrosecond);

// Captures one frame of the same scene, converts it to SDL's types before the clock starts, and
// then times only the clearing, drawing and presenting.
void BM_SdlRenderGeometrySameCalls(benchmark::State& state) {
  Fixture fixture;
  engine::RenderQueue queue(fixture.backend);
  fixture.backend->capture = true;
  fixture.frame(queue);
  fixture.backend->capture = false;

  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGBA32);
  // A failed surface leaves the renderer null too, so one check covers both.
  SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
  if (!renderer) {
    state.SkipWithError("no SDL software renderer");
    return;
  }
  struct SdlDraw {
    SDL_Texture* texture;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
  };
  std::vector<SdlDraw> draws;
  std::vector<SDL_Texture*> textures;
  for (const auto& d : fixture.backend->draws) {
    SdlDraw out{nullptr, {}, {}};
    if (d.texture) {
      SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, d.texture->width(),
                                         d.texture->height());
      // The last argument is the length of a row in bytes, four for each pixel.
      SDL_UpdateTexture(t, nullptr, d.texture->pixels().data(), d.texture->width() * 4);
      // SDL blends textured geometry by the texture's own mode and untextured geometry by the
      // renderer's draw mode, so both are set.
      SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
      textures.push_back(t);
      out.texture = t;
    }
    for (const auto& v : d.vertices) {
      out.vertices.push_back({{v.x, v.y}, {v.r, v.g, v.b, v.a}, {v.u, v.v}});
    }
    for (uint32_t i : d.indices) out.indices.push_back(static_cast<int>(i));
    draws.push_back(std::move(out));
  }
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
  for (auto _ : state) {
    // Each pass starts from the same black surface, so translucent triangles do not build up from
    // one pass to the next.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    for (const auto& d : draws) {
      SDL_RenderGeometry(renderer, d.texture, d.vertices.data(), static_cast<int>(d.vertices.size()), d.indices.data(),
                         static_cast<int>(d.indices.size()));
    }
    // SDL may queue draw calls until the frame is presented, so without this the loop could time
    // the queuing and not the drawing.
    SDL_RenderPresent(renderer);
    benchmark::DoNotOptimize(surface->pixels);
  }
  state.counters["drawCalls"] = static_cast<double>(draws.size());
  // Textures go before the renderer that made them, and the renderer before the surface it draws
  // into.
  for (SDL_Texture* t : textures) SDL_DestroyTexture(t);
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
}
BENCHMARK(BM_SdlRenderGeometrySameCalls)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
