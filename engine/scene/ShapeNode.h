#pragma once
// Immediate shapes kept until clear(): filled convex polygons with an optional border and
// filled discs, in the node's own coordinates. Anchor (0, 0), no content size.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/math/Color4B.h"
#include "engine/math/Color4F.h"
#include "engine/scene/Node.h"

namespace engine {

class ShapeNode : public Node {
 public:
  // `lineWidth` is the default border width in points. Autoreleased; null on failure.
  static ShapeNode* create(float lineWidth = 1);
  bool initWithLineWidth(float lineWidth);

  // A convex polygon, corners in order (either winding). A border of `borderWidth` points
  // (0: none) is centred on the outline. Fewer than three points draw nothing.
  void drawPolygon(std::span<const Vec2> points, Color4F fill, float borderWidth, Color4F borderColor);
  void drawDisc(Vec2 centre, float radius, Color4F color);
  void clear();

  float lineWidth() const { return lineWidth_; }
  int polygonCount() const { return polygons_; }
  int discCount() const { return discs_; }
  size_t vertexCount() const { return points_.size(); }

  void draw(RenderQueue& queue) override;

 protected:
  ShapeNode() = default;
  void writeStateFields(JsonWriter& writer) const override;

 private:
  void addBand(Vec2 from, Vec2 to, float width, Color4B color);

  float lineWidth_ = 1;
  int polygons_ = 0;
  int discs_ = 0;
  std::vector<Vec2> points_;
  std::vector<Color4B> colors_;
  std::vector<uint32_t> indices_;
};

}  // namespace engine
