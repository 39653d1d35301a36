#include "engine/render/FrameRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {
namespace {

// Slack around a call's vertices: positions are snapped to 1/256 pixel when rasterised.
constexpr float kMargin = 1.0f;
// Past this share of the frame, one whole rectangle is cheaper than many pieces.
constexpr double kWholeFrameShare = 0.5;

bool overlaps(const PixelRect& a, const PixelRect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

PixelRect unite(const PixelRect& a, const PixelRect& b) {
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

// The pixels `count` vertices can touch, with the slack above, within a frame; the whole frame
// when a position is not finite, an empty rectangle when they lie outside.
template <typename VertexAt>
PixelRect pixelBounds(size_t count, VertexAt vertexAt, int width, int height) {
  float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (size_t k = 0; k < count; ++k) {
    const RenderVertex& v = vertexAt(k);
    minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
    minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
  }
  // NaN fails every comparison and so gives the whole frame, which is always safe.
  if (!(std::isfinite(minX) && std::isfinite(minY) && std::isfinite(maxX) && std::isfinite(maxY)))
    return {0, 0, width, height};
  auto clampTo = [](float value, int limit) {
    return static_cast<int>(std::clamp(value, 0.0f, static_cast<float>(limit)));
  };
  const int x0 = clampTo(std::floor(minX - kMargin), width), x1 = clampTo(std::ceil(maxX + kMargin), width);
  const int y0 = clampTo(std::floor(minY - kMargin), height), y1 = clampTo(std::ceil(maxY + kMargin), height);
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

void FrameRecord::reset(uint8_t r, uint8_t g, uint8_t b) {
  clear_[0] = r;
  clear_[1] = g;
  clear_[2] = b;
  vertices_.clear();  // keeps the capacity: frames are alike
  indices_.clear();
  draws_.clear();
}

void FrameRecord::add(const BackendTexture* texture, std::span<const RenderVertex> vertices,
                      std::span<const uint32_t> indices) {
  if (vertices.empty() || indices.size() < 3) return;
  if (std::none_of(vertices.begin(), vertices.end(), [](const RenderVertex& v) { return v.a != 0; })) return;
  const PixelRect bounds =
      pixelBounds(vertices.size(), [&](size_t k) -> const RenderVertex& { return vertices[k]; }, width_, height_);
  if (bounds.width <= 0 || bounds.height <= 0) return;
  draws_.push_back({texture, texture ? texture->serial() : 0, vertices_.size(), vertices.size(), indices_.size(),
                    indices.size() / 3 * 3, bounds});
  vertices_.insert(vertices_.end(), vertices.begin(), vertices.end());
  indices_.insert(indices_.end(), indices.begin(), indices.begin() + static_cast<long>(indices.size() / 3 * 3));
}

bool FrameRecord::coversFrame(const Draw& draw, size_t at) const {
  // A quad as the scene emits it: corners b..b+3, triangles (b, b+1, b+2) and (b, b+2, b+3).
  const uint32_t* q = indices_.data() + draw.firstIndex + at;
  const uint32_t b = q[0];
  if (q[1] != b + 1 || q[2] != b + 2 || q[3] != b || q[4] != b + 2 || q[5] != b + 3 || b + 3 >= draw.vertexCount)
    return false;
  const RenderVertex* v = vertices_.data() + draw.firstVertex + b;
  for (int k = 0; k < 4; ++k) {
    if (v[k].a != 255) return false;
  }
  if (draw.texture && !draw.texture->opaque()) return false;
  // Upright: two corners share each x and each y.
  if (v[0].x != v[3].x || v[1].x != v[2].x || v[0].y != v[1].y || v[2].y != v[3].y) return false;
  const float minX = std::min(v[0].x, v[1].x), maxX = std::max(v[0].x, v[1].x);
  const float minY = std::min(v[0].y, v[2].y), maxY = std::max(v[0].y, v[2].y);
  // Every pixel centre well inside.
  return minX <= 0.25f && minY <= 0.25f && maxX >= width_ - 0.25f && maxY >= height_ - 0.25f;
}

void FrameRecord::dropHidden() {
  for (size_t d = draws_.size(); d-- > 0;) {
    const Draw& draw = draws_[d];
    size_t cover = draw.indexCount;  // none yet
    for (size_t at = 0; at + 6 <= draw.indexCount;) {
      if (coversFrame(draw, at)) {
        cover = at;
        at += 6;
      } else {
        at += 3;
      }
    }
    if (cover == draw.indexCount) continue;
    draws_.erase(draws_.begin(), draws_.begin() + static_cast<long>(d));
    draws_.front().firstIndex += cover;
    draws_.front().indexCount -= cover;
    draws_.front().bounds = {0, 0, width_, height_};
    return;
  }
}

void FrameRecord::replay(RenderBackend& backend, const PixelRect* within) const {
  for (const Draw& d : draws_) {
    if (within && (d.bounds.x >= within->x + within->width || within->x >= d.bounds.x + d.bounds.width ||
                   d.bounds.y >= within->y + within->height || within->y >= d.bounds.y + d.bounds.height))
      continue;
    backend.drawTriangles(d.texture, {vertices_.data() + d.firstVertex, d.vertexCount},
                          {indices_.data() + d.firstIndex, d.indexCount});
  }
}

bool FrameRecord::sameDraw(const Draw& mine, const FrameRecord& other, const Draw& theirs) const {
  return mine.textureSerial == theirs.textureSerial && mine.bounds == theirs.bounds &&
         mine.vertexCount == theirs.vertexCount && mine.indexCount == theirs.indexCount &&
         std::memcmp(vertices_.data() + mine.firstVertex, other.vertices_.data() + theirs.firstVertex,
                     mine.vertexCount * sizeof(RenderVertex)) == 0 &&
         std::memcmp(indices_.data() + mine.firstIndex, other.indices_.data() + theirs.firstIndex,
                     mine.indexCount * sizeof(uint32_t)) == 0;
}

bool FrameRecord::sameTriangle(const Draw& mine, size_t t, const FrameRecord& other, const Draw& theirs,
                               size_t u) const {
  for (size_t k = 0; k < 3; ++k) {
    const RenderVertex& a = vertices_[mine.firstVertex + indices_[mine.firstIndex + t * 3 + k]];
    const RenderVertex& b = other.vertices_[theirs.firstVertex + other.indices_[theirs.firstIndex + u * 3 + k]];
    if (std::memcmp(&a, &b, sizeof a) != 0) return false;
  }
  return true;
}

void FrameRecord::changedTriangles(const Draw& mine, const FrameRecord& other, const Draw& theirs,
                                   std::vector<PixelRect>& rects) const {
  if (mine.textureSerial != theirs.textureSerial) {
    rects.push_back(theirs.bounds);
    rects.push_back(mine.bounds);
    return;
  }
  // A call drawn again with some triangles moved (the finger's line among all the lines): only
  // the triangles between the ones alike at both ends can change a pixel.
  const size_t mineCount = mine.indexCount / 3, theirCount = theirs.indexCount / 3;
  size_t head = 0;
  while (head < mineCount && head < theirCount && sameTriangle(mine, head, other, theirs, head)) ++head;
  size_t tail = 0;
  while (tail < mineCount - head && tail < theirCount - head &&
         sameTriangle(mine, mineCount - 1 - tail, other, theirs, theirCount - 1 - tail))
    ++tail;
  auto addBounds = [&](const FrameRecord& record, const Draw& draw, size_t first, size_t end) {
    if (first >= end) return;
    const PixelRect bounds = pixelBounds(
        (end - first) * 3,
        [&](size_t k) -> const RenderVertex& {
          return record.vertices_[draw.firstVertex + record.indices_[draw.firstIndex + first * 3 + k]];
        },
        width_, height_);
    if (bounds.width > 0 && bounds.height > 0) rects.push_back(bounds);
  };
  addBounds(other, theirs, head, theirCount - tail);
  addBounds(*this, mine, head, mineCount - tail);
}

std::vector<PixelRect> FrameRecord::changed(const FrameRecord& before, const FrameRecord& after) {
  const PixelRect whole{0, 0, after.width_, after.height_};
  if (before.width_ != after.width_ || before.height_ != after.height_ ||
      std::memcmp(before.clear_, after.clear_, 3) != 0)
    return {whole};
  const auto& old = before.draws_;
  const auto& now = after.draws_;
  // The calls alike at both ends; what lies between changed.
  size_t head = 0;
  while (head < old.size() && head < now.size() && after.sameDraw(now[head], before, old[head])) ++head;
  size_t tail = 0;
  while (tail < old.size() - head && tail < now.size() - head &&
         after.sameDraw(now[now.size() - 1 - tail], before, old[old.size() - 1 - tail]))
    ++tail;
  std::vector<PixelRect> rects;
  const size_t oldEnd = old.size() - tail, nowEnd = now.size() - tail;
  if (oldEnd - head == nowEnd - head) {
    for (size_t i = head; i < nowEnd; ++i) {
      if (after.sameDraw(now[i], before, old[i])) continue;
      after.changedTriangles(now[i], before, old[i], rects);
    }
  } else {
    for (size_t i = head; i < oldEnd; ++i) rects.push_back(old[i].bounds);
    for (size_t i = head; i < nowEnd; ++i) rects.push_back(now[i].bounds);
  }
  // Overlapping pieces become their union, until none overlap.
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t i = 0; i < rects.size() && !merged; ++i) {
      for (size_t j = i + 1; j < rects.size(); ++j) {
        if (overlaps(rects[i], rects[j])) {
          rects[i] = unite(rects[i], rects[j]);
          rects.erase(rects.begin() + static_cast<long>(j));
          merged = true;
          break;
        }
      }
    }
  }
  double area = 0;
  for (const PixelRect& r : rects) area += double(r.width) * r.height;
  if (area > kWholeFrameShare * whole.width * whole.height) return {whole};
  return rects;
}

}  // namespace engine
