#pragma once
// Turns the geometry that nodes emit during a visit into RenderVertex triangles in
// framebuffer pixels, batching consecutive draws with the same texture into one backend call.
// Engine use (nodes' draw overrides receive it). Main thread only.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/math/AffineTransform.h"
#include "engine/math/Color4B.h"
#include "engine/math/Rect.h"
#include "engine/render/RenderBackend.h"

namespace engine {

class Texture;

class RenderQueue {
 public:
  // `backend` may be null: geometry is built and counted but not submitted (benchmarks, tests).
  explicit RenderQueue(RenderBackend* backend);

  // The transform from points (scene space, y up) to pixels (y down) for a frame of
  // `frameHeight` pixels at `pointsToPixels` pixels per point.
  static AffineTransform sceneToPixels(float pointsToPixels, int frameHeight);

  // Starts a frame: clears the counters and the pending batch.
  void begin();
  // Submits what is pending.
  void flush();

  // The node being drawn: its space to pixels and its accumulated opacity (0..1). Set by the
  // visit before each draw.
  void setNodeState(const AffineTransform& nodeToPixels, float opacity) {
    transform_ = nodeToPixels;
    opacity_ = opacity;
  }
  float opacity() const { return opacity_; }

  // A rectangle in the node's space; `uv` in 0..1 with v from the top. texture may be null.
  void addQuad(const Texture* texture, const Rect& rect, const Rect& uv, Color4B color);
  // Untextured triangles in the node's space, one colour per point.
  void addTriangles(std::span<const Vec2> points, std::span<const Color4B> colors, std::span<const uint32_t> indices);

  int drawCalls() const { return drawCalls_; }
  long trianglesSubmitted() const { return triangles_; }

 private:
  void switchTexture(const Texture* texture);
  uint8_t alpha(uint8_t a) const;

  RenderBackend* backend_;
  AffineTransform transform_;
  float opacity_ = 1;
  const Texture* batchTexture_ = nullptr;
  std::vector<RenderVertex> vertices_;
  std::vector<uint32_t> indices_;
  int drawCalls_ = 0;
  long triangles_ = 0;
};

}  // namespace engine
