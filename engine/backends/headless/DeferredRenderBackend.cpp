/*
 * Records a frame's draw calls into plain vectors and replays them through another render backend
 * when the picture is read. That backend creates the textures at once, and they are handed out in
 * a wrapper so that a recorded draw can share ownership of the real one. Draws append to one
 * recording while the last finished one stays whole; endFrame swaps the two, and the first
 * readFrame after that replays the finished one.
 */
#include "engine/backends/headless/DeferredRenderBackend.h"

#include "engine/base/Log.h"

namespace engine {
namespace {

// What the scene holds: a handle that shares the rasteriser's texture with recorded frames.
class DeferredTexture final : public BackendTexture {
 public:
  explicit DeferredTexture(std::shared_ptr<BackendTexture> inner) : inner_(std::move(inner)) {}
  int width() const override { return inner_->width(); }
  int height() const override { return inner_->height(); }
  const std::shared_ptr<BackendTexture>& inner() const { return inner_; }

 private:
  std::shared_ptr<BackendTexture> inner_;
};

}  // namespace

struct DeferredRenderBackend::Frame {
  struct Draw {
    std::shared_ptr<BackendTexture> texture;  // null for colour only
    size_t firstVertex, vertexCount, firstIndex, indexCount;
  };
  uint8_t clear[3] = {0, 0, 0};
  std::vector<RenderVertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<Draw> draws;

  void reset(uint8_t r, uint8_t g, uint8_t b) {
    clear[0] = r;
    clear[1] = g;
    clear[2] = b;
    vertices.clear();  // keeps the capacity: frames are alike
    indices.clear();
    // Also lets go of the textures this recording kept alive.
    draws.clear();
  }
};

DeferredRenderBackend::DeferredRenderBackend(std::unique_ptr<RenderBackend> rasteriser)
    : rasteriser_(std::move(rasteriser)), drawing_(std::make_unique<Frame>()), finished_(std::make_unique<Frame>()) {}

DeferredRenderBackend::~DeferredRenderBackend() = default;

int DeferredRenderBackend::frameWidth() const { return rasteriser_->frameWidth(); }
int DeferredRenderBackend::frameHeight() const { return rasteriser_->frameHeight(); }

namespace {
std::unique_ptr<BackendTexture> shareForRecording(std::unique_ptr<BackendTexture> inner) {
  // Null is passed on as null, so the caller sees the failure instead of a wrapper whose width()
  // would dereference nothing.
  if (!inner) return nullptr;
  return std::make_unique<DeferredTexture>(std::shared_ptr<BackendTexture>(std::move(inner)));
}
}  // namespace

std::unique_ptr<BackendTexture> DeferredRenderBackend::createTexture(int width, int height, const uint8_t* rgba) {
  return shareForRecording(rasteriser_->createTexture(width, height, rgba));
}

std::unique_ptr<BackendTexture> DeferredRenderBackend::adoptTexture(Image&& image) {
  return shareForRecording(rasteriser_->adoptTexture(std::move(image)));
}

void DeferredRenderBackend::beginFrame(uint8_t r, uint8_t g, uint8_t b) { drawing_->reset(r, g, b); }

void DeferredRenderBackend::drawTriangles(const BackendTexture* texture, std::span<const RenderVertex> vertices,
                                          std::span<const uint32_t> indices) {
  std::shared_ptr<BackendTexture> inner;
  if (texture) {
    const auto* deferred = dynamic_cast<const DeferredTexture*>(texture);
    if (!ENGINE_CHECK(deferred, "drawTriangles got a texture of another backend")) return;
    inner = deferred->inner();
  }
  Frame& f = *drawing_;
  // The sizes before the append are where this draw's data begins, so this comes before the
  // inserts. With 4 vertices and 6 indices stored, a draw of 3 and 3 records 4, 3, 6, 3. Index
  // values are copied unchanged: they count from the draw's own first vertex, since rasterise
  // passes each draw its own slice.
  f.draws.push_back({std::move(inner), f.vertices.size(), vertices.size(), f.indices.size(), indices.size()});
  f.vertices.insert(f.vertices.end(), vertices.begin(), vertices.end());
  f.indices.insert(f.indices.end(), indices.begin(), indices.end());
}

void DeferredRenderBackend::endFrame() {
  // drawing_ now holds the frame before this one, so beginFrame must reset it before the next draw
  // is recorded.
  std::swap(drawing_, finished_);
  finishedRasterised_ = false;
}

void DeferredRenderBackend::rasterise(const Frame& frame) {
  rasteriser_->beginFrame(frame.clear[0], frame.clear[1], frame.clear[2]);
  for (const Frame::Draw& d : frame.draws) {
    rasteriser_->drawTriangles(d.texture.get(), {frame.vertices.data() + d.firstVertex, d.vertexCount},
                               {frame.indices.data() + d.firstIndex, d.indexCount});
  }
  rasteriser_->endFrame();
}

bool DeferredRenderBackend::readFrame(Image& out) {
  if (!finishedRasterised_) {
    rasterise(*finished_);
    finishedRasterised_ = true;
  }
  return rasteriser_->readFrame(out);
}

}  // namespace engine
