/*
 * Turns polygons and discs into triangles as they are added, then hands the accumulated mesh to
 * the render queue on each draw. points_ and colors_ grow in step, one element per vertex, while
 * indices_ refers to vertices by absolute position, so each shape notes points_.size() as its base
 * before pushing anything. Shapes stay until clear(). A fill, border or disc whose alpha converts
 * to zero adds no geometry, though its shape is still counted.
 */
#include "engine/base/JsonWriter.h"
#include "engine/scene/ShapeNode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <numbers>

#include "engine/scene/RenderQueue.h"

namespace engine {

ShapeNode* ShapeNode::create(float lineWidth) {
  return autoreleasedIfInitialised(new (std::nothrow) ShapeNode(),
                                   [&](ShapeNode& node) { return node.initWithLineWidth(lineWidth); });
}

bool ShapeNode::initWithLineWidth(float lineWidth) {
  if (!Node::init()) return false;
  lineWidth_ = lineWidth;
  return true;
}

void ShapeNode::drawPolygon(std::span<const Vec2> points, Color4F fill, float borderWidth, Color4F borderColor) {
  if (points.size() < 3) return;
  ++polygons_;
  Color4B fillColor = fill.toColor4B();
  if (fillColor.a > 0) {
    // A fan from the first corner: enough for the convex shapes it is made for.
    auto base = static_cast<uint32_t>(points_.size());
    for (const Vec2& p : points) {
      points_.push_back(p);
      colors_.push_back(fillColor);
    }
    // n corners give n - 2 triangles: for a square, i takes 1 and 2, making corners 0, 1, 2 and 0,
    // 2, 3.
    for (uint32_t i = 1; i + 1 < points.size(); ++i) {
      indices_.push_back(base);
      indices_.push_back(base + i);
      indices_.push_back(base + i + 1);
    }
  }
  Color4B edgeColor = borderColor.toColor4B();
  if (borderWidth > 0 && edgeColor.a > 0) {
    // The modulo closes the outline: with 4 points the last band runs from point 3 back to point
    // 0.
    for (size_t i = 0; i < points.size(); ++i) addBand(points[i], points[(i + 1) % points.size()], borderWidth, edgeColor);
  }
}

void ShapeNode::addBand(Vec2 from, Vec2 to, float width, Color4B color) {
  // Half the width goes to either side of the edge: a width of 2 on an edge from (0, 0) to (10, 0)
  // puts the corners at y = 1 and y = -1.
  Vec2 n = (to - from).perpendicular().normalized() * (width * 0.5f);
  auto base = static_cast<uint32_t>(points_.size());
  const Vec2 corners[4] = {from + n, to + n, to - n, from - n};
  for (const Vec2& p : corners) {
    points_.push_back(p);
    colors_.push_back(color);
  }
  const uint32_t quad[6] = {0, 1, 2, 0, 2, 3};
  for (uint32_t i : quad) indices_.push_back(base + i);
}

namespace {

constexpr int kFewestSegments = 12, kMostSegments = 48;

// The rim of the unit disc in `segments` steps, worked out once per count: the lines' joints
// are drawn every frame, each a disc.
const Vec2* unitRim(int segments) {
  // Rows below kFewestSegments stay zeroed, so callers must clamp the count to 12-48 before
  // asking. The table is static, which keeps the returned pointer valid.
  static const auto rims = [] {
    std::array<std::array<Vec2, kMostSegments>, kMostSegments + 1> all{};
    for (int n = kFewestSegments; n <= kMostSegments; ++n)
      for (int i = 0; i < n; ++i) {
        const double angle = 2.0 * std::numbers::pi * i / n;
        all[n][i] = {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
      }
    return all;
  }();
  return rims[segments].data();
}

}  // namespace

void ShapeNode::drawDisc(Vec2 centre, float radius, Color4F color) {
  if (radius <= 0) return;
  ++discs_;
  Color4B c = color.toColor4B();
  if (c.a == 0) return;
  // Enough segments that the rim stays smooth at the sizes the game draws (radius 6-8 points
  // at up to 2 pixels per point) without wasting triangles on tiny discs.
  int segments = std::clamp(static_cast<int>(std::ceil(radius * 2.0f)), kFewestSegments, kMostSegments);
  auto base = static_cast<uint32_t>(points_.size());
  points_.push_back(centre);
  colors_.push_back(c);
  // The clamp keeps the count within the filled rows: radius 3 asks for 6 and gets 12, radius 8
  // gets 16, radius 30 asks for 60 and gets 48.
  const Vec2* rim = unitRim(segments);
  for (int i = 0; i < segments; ++i) {
    points_.push_back({centre.x + radius * rim[i].x, centre.y + radius * rim[i].y});
    colors_.push_back(c);
  }
  for (int i = 0; i < segments; ++i) {
    indices_.push_back(base);
    indices_.push_back(base + 1 + static_cast<uint32_t>(i));
    // Rim vertices start at base + 1, after the centre. With 16 segments the last triangle is
    // base, base + 16, base + 1, which closes the disc.
    indices_.push_back(base + 1 + static_cast<uint32_t>((i + 1) % segments));
  }
}

void ShapeNode::clear() {
  points_.clear();
  colors_.clear();
  indices_.clear();
  polygons_ = 0;
  discs_ = 0;
}

void ShapeNode::draw(RenderQueue& queue) {
  if (!indices_.empty()) queue.addTriangles(points_, colors_, indices_);
}

void ShapeNode::writeStateFields(JsonWriter& writer) const {
  writer.Key("polygons");
  writer.Int(polygons_);
  writer.Key("discs");
  writer.Int(discs_);
}

}  // namespace engine
