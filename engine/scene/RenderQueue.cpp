/*
 * Collects transformed vertices and indices into one pending batch, which goes to the backend when
 * the texture changes or flush is called. A frame runs begin, then setNodeState before each node's
 * geometry, then a final flush, without which the last batch stays pending. Vertices are
 * transformed as they are added, so nodes with different transforms can share a batch.
 */
#include "engine/scene/RenderQueue.h"

#include <cmath>

#include "engine/textures/Texture.h"

namespace engine {

RenderQueue::RenderQueue(RenderBackend* backend) : backend_(backend) {}

// Negative y scale plus the height flips the axis: at 2 pixels per point and 640 pixels high, (10,
// 20) becomes (20, 600).
AffineTransform RenderQueue::sceneToPixels(float pointsToPixels, int frameHeight) {
  return {pointsToPixels, 0, 0, -pointsToPixels, 0, static_cast<float>(frameHeight)};
}

void RenderQueue::begin() {
  vertices_.clear();
  indices_.clear();
  batchTexture_ = nullptr;
  drawCalls_ = 0;
  triangles_ = 0;
}

// An empty batch counts as no draw call. Without a backend the counters still advance.
void RenderQueue::flush() {
  if (!indices_.empty()) {
    if (backend_) {
      backend_->drawTriangles(batchTexture_ ? batchTexture_->backendTexture() : nullptr, vertices_, indices_);
    }
    ++drawCalls_;
    triangles_ += static_cast<long>(indices_.size() / 3);
  }
  vertices_.clear();
  indices_.clear();
}

void RenderQueue::switchTexture(const Texture* texture) {
  if (texture != batchTexture_) {
    // Pending triangles belong to the old texture, so they go out before it is replaced.
    flush();
    batchTexture_ = texture;
  }
}

// Rounds to nearest: 255 at opacity 0.5 gives 128.
uint8_t RenderQueue::alpha(uint8_t a) const { return static_cast<uint8_t>(std::lround(a * opacity_)); }

void RenderQueue::addQuad(const Texture* texture, const Rect& rect, const Rect& uv, Color4B color) {
  switchTexture(texture);
  auto base = static_cast<uint32_t>(vertices_.size());
  uint8_t a = alpha(color.a);
  // Corners: bottom-left, bottom-right, top-right, top-left in the node's space (y up); the
  // texture's v runs from the top, so the bottom edge takes the larger v.
  const Vec2 corners[4] = {{rect.minX(), rect.minY()}, {rect.maxX(), rect.minY()}, {rect.maxX(), rect.maxY()},
                           {rect.minX(), rect.maxY()}};
  const float us[4] = {uv.minX(), uv.maxX(), uv.maxX(), uv.minX()};
  const float vs[4] = {uv.maxY(), uv.maxY(), uv.minY(), uv.minY()};
  for (int i = 0; i < 4; ++i) {
    Vec2 p = transform_.apply(corners[i]);
    vertices_.push_back({p.x, p.y, color.r, color.g, color.b, a, us[i], vs[i]});
  }
  // Two triangles sharing the bottom-left to top-right diagonal; base shifts them, so a second
  // quad uses 4, 5, 6, 4, 6, 7.
  const uint32_t quad[6] = {0, 1, 2, 0, 2, 3};
  for (uint32_t i : quad) indices_.push_back(base + i);
}

// Indices count from the start of `points`, and `colors` needs at least as many entries as
// `points`.
void RenderQueue::addTriangles(std::span<const Vec2> points, std::span<const Color4B> colors,
                               std::span<const uint32_t> indices) {
  switchTexture(nullptr);
  auto base = static_cast<uint32_t>(vertices_.size());
  for (size_t i = 0; i < points.size(); ++i) {
    Vec2 p = transform_.apply(points[i]);
    const Color4B& c = colors[i];
    vertices_.push_back({p.x, p.y, c.r, c.g, c.b, alpha(c.a), 0, 0});
  }
  for (uint32_t i : indices) indices_.push_back(base + i);
}

}  // namespace engine
