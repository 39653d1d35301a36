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

// Pixels that changed, kept as spans on a grid of rows (row index, x from, x to), so pieces never
// overlap and pieces of different rows never merge into one large box.
class FrameRecord::ChangedPixels {
 public:
  // The changed pixels are gathered in rows of `rowHeight` pixels, each row a set of spans: a
  // thin slanted line then costs a few pixels either side of it in each row.
  ChangedPixels(int width, int height, int rowHeight)
      : width_(width), height_(height), rowHeight_(std::max(1, rowHeight)) {}

  void addRect(const PixelRect& r) {
    if (r.width <= 0 || r.height <= 0) return;
    for (int row = r.y / rowHeight_; row * rowHeight_ < r.y + r.height; ++row)
      addSpan(row, r.x, r.x + r.width, r.y, r.y + r.height);
  }

  // The pixels the triangle can touch, row by row: in each row, the span between the leftmost
  // and rightmost points of the triangle within the row widened by the slack above, which is
  // where the pixel centres it covers can lie.
  void addTriangle(const RenderVertex& a, const RenderVertex& b, const RenderVertex& c) {
    const RenderVertex* v[3] = {&a, &b, &c};
    // NaN fails every comparison and so gives the whole frame, which is always safe.
    const float minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
    if (!(std::isfinite(a.x) && std::isfinite(b.x) && std::isfinite(c.x) && std::isfinite(minY) &&
          std::isfinite(maxY))) {
      addRect({0, 0, width_, height_});
      return;
    }
    const int y0 = static_cast<int>(std::clamp(std::floor(minY - kMargin), 0.0f, float(height_)));
    const int y1 = static_cast<int>(std::clamp(std::ceil(maxY + kMargin), 0.0f, float(height_)));
    const float lastRowOfFrame = float((height_ - 1) / rowHeight_);
    const int firstRow = static_cast<int>(std::clamp(std::floor((minY - kMargin) / rowHeight_), 0.0f, lastRowOfFrame));
    const int lastRow = static_cast<int>(std::clamp(std::floor((maxY + kMargin) / rowHeight_), 0.0f, lastRowOfFrame));
    for (int row = firstRow; row <= lastRow; ++row) {
      // The triangle's x extent within top <= y <= bottom: its corners inside the slice and its
      // edges' crossings of the slice's two sides.
      const float top = float(row * rowHeight_) - kMargin, bottom = float((row + 1) * rowHeight_) + kMargin;
      float left = INFINITY, right = -INFINITY;
      for (int k = 0; k < 3; ++k) {
        const RenderVertex& p = *v[k];
        const RenderVertex& q = *v[(k + 1) % 3];
        if (p.y >= top && p.y <= bottom) left = std::min(left, p.x), right = std::max(right, p.x);
        for (float y : {top, bottom}) {
          if ((p.y < y) != (q.y < y)) {
            const float x = p.x + (q.x - p.x) * ((y - p.y) / (q.y - p.y));
            left = std::min(left, x), right = std::max(right, x);
          }
        }
      }
      if (!(left <= right)) continue;
      const int x0 = static_cast<int>(std::clamp(std::floor(left - kMargin), 0.0f, float(width_)));
      const int x1 = static_cast<int>(std::clamp(std::ceil(right + kMargin), 0.0f, float(width_)));
      if (x1 > x0) addSpan(row, x0, x1, y0, y1);
    }
  }

  // Every triangle of a call.
  void addDraw(const FrameRecord& record, const Draw& draw) {
    const RenderVertex* vertices = record.vertices_.data() + draw.firstVertex;
    const uint32_t* indices = record.indices_.data() + draw.firstIndex;
    for (size_t i = 0; i + 2 < draw.indexCount; i += 3)
      addTriangle(vertices[indices[i]], vertices[indices[i + 1]], vertices[indices[i + 2]]);
  }

  // Rectangles that do not overlap: the spans of each row joined where they meet, and a span
  // carried on down while the rows below have the same one reaching up to it.
  std::vector<PixelRect> rects() {
    std::sort(spans_.begin(), spans_.end());
    std::vector<Span> joined;
    for (const Span& s : spans_) {
      Span* last = joined.empty() ? nullptr : &joined.back();
      if (last && last->row == s.row && s.from <= last->to) {
        last->to = std::max(last->to, s.to);
        last->top = std::min(last->top, s.top);
        last->bottom = std::max(last->bottom, s.bottom);
      } else {
        joined.push_back(s);
      }
    }
    std::vector<PixelRect> out;
    std::vector<size_t> open, stillOpen;  // rectangles of `out` that reach the row above's end
    for (size_t i = 0; i < joined.size();) {
      const int row = joined[i].row;
      stillOpen.clear();
      for (; i < joined.size() && joined[i].row == row; ++i) {
        const Span& s = joined[i];
        auto above = std::find_if(open.begin(), open.end(), [&](size_t k) {
          return out[k].x == s.from && out[k].x + out[k].width == s.to && out[k].y + out[k].height == s.top;
        });
        size_t at = out.size();
        if (above != open.end()) {
          at = *above;
          out[at].height = s.bottom - out[at].y;
        } else {
          out.push_back({s.from, s.top, s.to - s.from, s.bottom - s.top});
        }
        if (s.bottom == (row + 1) * rowHeight_) stillOpen.push_back(at);
      }
      open.swap(stillOpen);
    }
    return out;
  }

 private:
  struct Span {
    int row, from, to, top, bottom;  // x from..to, y top..bottom within the row
    bool operator<(const Span& o) const { return row != o.row ? row < o.row : from < o.from; }
  };
  // The part of from..to, y0..y1 that lies in `row`.
  void addSpan(int row, int from, int to, int y0, int y1) {
    const int top = std::max(y0, row * rowHeight_), bottom = std::min(y1, (row + 1) * rowHeight_);
    if (bottom > top && to > from) spans_.push_back({row, from, to, top, bottom});
  }

  int width_, height_;
  int rowHeight_;
  std::vector<Span> spans_;
};

void FrameRecord::reset(uint8_t r, uint8_t g, uint8_t b) {
  clear_[0] = r;
  clear_[1] = g;
  clear_[2] = b;
  coveredWhole_ = false;
  vertices_.clear();  // keeps the capacity: frames are alike
  indices_.clear();
  draws_.clear();
  transparent_.clear();
}

void FrameRecord::add(const BackendTexture* texture, std::span<const RenderVertex> vertices,
                      std::span<const uint32_t> indices) {
  if (vertices.empty() || indices.size() < 3) return;
  const bool transparent =
      std::none_of(vertices.begin(), vertices.end(), [](const RenderVertex& v) { return v.a != 0; });
  if (transparent && !texture) return;
  const PixelRect bounds =
      pixelBounds(vertices.size(), [&](size_t k) -> const RenderVertex& { return vertices[k]; }, width_, height_);
  if (bounds.width <= 0 || bounds.height <= 0) return;
  (transparent ? transparent_ : draws_)
      .push_back({texture, texture ? texture->serial() : 0, vertices_.size(), vertices.size(), indices_.size(),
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
    coveredWhole_ = true;
    return;
  }
}

std::span<const RenderVertex> FrameRecord::vertices(const Draw& draw) const {
  return {vertices_.data() + draw.firstVertex, draw.vertexCount};
}

std::span<const uint32_t> FrameRecord::indices(const Draw& draw) const {
  return {indices_.data() + draw.firstIndex, draw.indexCount};
}

void FrameRecord::replay(RenderBackend& backend, std::span<const PixelRect> clip) const {
  const auto touches = [](const PixelRect& a, const PixelRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
  };
  for (const Draw& d : draws_) {
    if (!clip.empty() && std::none_of(clip.begin(), clip.end(), [&](const PixelRect& r) { return touches(r, d.bounds); }))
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
                                   ChangedPixels& pixels) const {
  if (mine.textureSerial != theirs.textureSerial) {
    pixels.addDraw(other, theirs);
    pixels.addDraw(*this, mine);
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
  auto addTriangles = [&](const FrameRecord& record, const Draw& draw, size_t first, size_t end) {
    const RenderVertex* vertices = record.vertices_.data() + draw.firstVertex;
    const uint32_t* indices = record.indices_.data() + draw.firstIndex;
    for (size_t t = first; t < end; ++t)
      pixels.addTriangle(vertices[indices[t * 3]], vertices[indices[t * 3 + 1]], vertices[indices[t * 3 + 2]]);
  };
  addTriangles(other, theirs, head, theirCount - tail);
  addTriangles(*this, mine, head, mineCount - tail);
}

std::vector<PixelRect> FrameRecord::changed(const FrameRecord& before, const FrameRecord& after, int rowHeight) {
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
  ChangedPixels pixels(after.width_, after.height_, rowHeight);
  const size_t oldEnd = old.size() - tail, nowEnd = now.size() - tail;
  if (oldEnd - head == nowEnd - head) {
    for (size_t i = head; i < nowEnd; ++i) {
      if (after.sameDraw(now[i], before, old[i])) continue;
      after.changedTriangles(now[i], before, old[i], pixels);
    }
  } else {
    for (size_t i = head; i < oldEnd; ++i) pixels.addDraw(before, old[i]);
    for (size_t i = head; i < nowEnd; ++i) pixels.addDraw(after, now[i]);
  }
  std::vector<PixelRect> rects = pixels.rects();
  double area = 0;
  for (const PixelRect& r : rects) area += double(r.width) * r.height;
  if (area > kWholeFrameShare * whole.width * whole.height) return {whole};
  return rects;
}

const std::vector<PixelRect>& RetainedFrame::finish(int rowHeight) {
  drawing_.dropHidden();
  if (shownValid_) {
    changed_ = FrameRecord::changed(shown_, drawing_, rowHeight);
  } else {
    changed_.assign(1, PixelRect{0, 0, width_, height_});
  }
  return changed_;
}

void RetainedFrame::shown() {
  if (!changed_.empty()) shownValid_ = true;
  std::swap(drawing_, shown_);
}

}  // namespace engine
