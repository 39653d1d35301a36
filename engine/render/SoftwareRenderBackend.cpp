// Every screenshot of a headless run, the tests' included, is rasterised here; unoptimised
// (the debug and sanitizer builds, made with GCC) it is several times slower, so GCC always
// optimises it and its per-pixel helpers are always inlined. The sanitizers still instrument it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O2")
#endif
// Wide vectors pass between inlined helpers only, never across a call that another build sees.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#include "engine/render/SoftwareRenderBackend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "engine/base/Log.h"
#include "engine/image/Image.h"

namespace engine {
namespace {

// Vertex positions are snapped to 1/256 pixel so that edge functions are exact integers:
// whether a pixel centre lies on a shared edge is then decided identically for both triangles.
constexpr int kSubBits = 8;
constexpr int64_t kSub = 1 << kSubBits;
constexpr float kMaxCoordinate = 1e6f;

struct Point {
  int64_t x, y;
};

// A triangle as drawn: its snapped corners, in the rasteriser's winding, and its texture
// coordinates.
struct TriangleKey {
  Point p[3];
  float u[3], v[3];
  bool operator==(const TriangleKey& o) const {
    for (int k = 0; k < 3; ++k) {
      if (p[k].x != o.p[k].x || p[k].y != o.p[k].y || u[k] != o.u[k] || v[k] != o.v[k]) return false;
    }
    return true;
  }
};

// The texels one triangle samples at each of its pixels, in the frame's rows, as the general
// path samples them before the vertex colour and the blend: drawn again in the same place, the
// triangle is then a blend of these rows whatever its colour.
struct Presampled {
  TriangleKey key;
  int frameWidth = 0;
  int yTop = 0, rows = 0;  // frame rows yTop .. yTop + rows - 1
  int built = 0;           // rows worked out so far
  bool asked = false;      // asked for before: it stays where it is
  uint64_t lastUse = 0;
  std::vector<int32_t> first, count;  // each row's span: its first pixel, its length (0: none)
  // Of each row's texels, only those from `lead` on, `kept` of them, are kept: the transparent
  // ones at either end change no pixel whatever the colour.
  std::vector<int32_t> lead, kept;
  std::vector<size_t> offset;  // each row's first kept texel in `texels`
  std::vector<uint32_t> texels;
  bool complete() const { return built == rows; }
  // The kept texels of row y when its span starts at x with `whole` pixels; null otherwise.
  const uint32_t* row(int y, int x, int whole, int& rowLead, int& rowKept) const {
    const int r = y - yTop;
    if (r < 0 || r >= rows || first[size_t(r)] != x || count[size_t(r)] != whole) return nullptr;
    rowLead = lead[size_t(r)];
    rowKept = kept[size_t(r)];
    return texels.data() + offset[size_t(r)];
  }
};

// Triangles a texture keeps samples for: a picture's quad, with room for it to move once.
constexpr size_t kPresampledPerTexture = 4;

// The texels an unmoving triangle samples in the few tiles of the frame that partial frames keep
// drawing again (the background round a pulsing dot): kept, they make such a frame a copy of
// rows, however much the triangle is enlarged. A tile is kept once it has been drawn in
// kTouchesBeforeKept earlier frames, and each of its rows is sampled only as far as it is drawn,
// so that a band drawn once or twice (a line swept by the finger) costs no more than before; at
// most kKeptTilesPerTriangle are kept.
constexpr int kTileWidth = 64, kTileHeight = 16;  // the height of FrameRecord's rows
constexpr uint32_t kTouchesBeforeKept = 2;
constexpr size_t kKeptTilesPerTriangle = 32;  // 128 KiB
// Triangles a texture keeps tiles for, those seen in one frame only (a moving or growing
// sprite) giving way first.
constexpr size_t kKeptTrianglesPerTexture = 4;

struct KeptTiles {
  struct Tile {
    uint64_t lastTouch = 0;  // the frame that last drew it, plus one (0: never)
    uint32_t touches = 0;    // frames that drew it
    int32_t kept = -1;       // where its texels are in `kept`; -1: not kept
  };
  struct Texels {
    uint32_t tile;  // the index in `tiles` of the tile they are kept for
    uint8_t from[kTileHeight], to[kTileHeight];  // each row's columns sampled so far (none: from >= to)
    uint32_t texels[kTileWidth * kTileHeight];   // row by row
  };
  TriangleKey key;
  int frameWidth = 0, frameHeight = 0;
  uint64_t firstFrame = 0, lastUse = 0;
  uint64_t noRoom = 0;  // the frame (plus one) in which no kept tile could give way: no more are kept
  int firstColumn = 0, firstRow = 0, tilesAcross = 0;  // the tiles the triangle reaches, in the frame's tiles
  std::vector<Tile> tiles;  // those tiles row by row; empty until drawn in a second frame
  std::vector<std::unique_ptr<Texels>> kept;
};

class SoftwareTexture final : public BackendTexture {
 public:
  SoftwareTexture(int width, int height, const uint8_t* rgba)
      : width_(width), height_(height), pixels_(rgba, rgba + size_t(width) * size_t(height) * 4) {}
  SoftwareTexture(int width, int height, std::vector<uint8_t>&& rgba)
      : width_(width), height_(height), pixels_(std::move(rgba)) {}
  SoftwareTexture(const SoftwareTexture&) = delete;
  SoftwareTexture& operator=(const SoftwareTexture&) = delete;
  int width() const override { return width_; }
  int height() const override { return height_; }
  const uint8_t* pixels() const { return data_; }
  // Looked at once, when first asked: most textures never are.
  bool opaque() const override {
    if (opaque_ < 0) {
      opaque_ = 1;
      for (size_t i = 3; i < pixels_.size(); i += 4) {
        if (pixels_[i] != 255) {
          opaque_ = 0;
          break;
        }
      }
    }
    return opaque_ == 1;
  }

  // Each row's first and last column with a texel that is not fully transparent (first > last:
  // none); worked out once, when first asked: only pictures sampled ahead ever are.
  const std::vector<std::pair<int32_t, int32_t>>& seenColumns() const {
    if (seenColumns_.empty()) {
      seenColumns_.assign(size_t(height_), {width_, -1});
      for (int y = 0; y < height_; ++y) {
        const uint8_t* row = data_ + size_t(y) * size_t(width_) * 4;
        auto& [first, last] = seenColumns_[size_t(y)];
        for (int x = 0; x < width_; ++x) {
          if (row[size_t(x) * 4 + 3] != 0) {
            first = std::min(first, x);
            last = x;
          }
        }
      }
    }
    return seenColumns_;
  }

  // The complete samples of a triangle, or null.
  const Presampled* presampled(const TriangleKey& key, int frameWidth, uint64_t now) const {
    for (Presampled& p : presampled_) {
      if (p.frameWidth == frameWidth && p.key == key) {
        if (!p.complete()) return nullptr;
        p.lastUse = now;
        return &p;
      }
    }
    return nullptr;
  }
  // The samples of a triangle, made (empty) if need be, the least recently used one giving way.
  Presampled& presampledEntry(const TriangleKey& key, int frameWidth, uint64_t now) const {
    for (Presampled& p : presampled_) {
      if (p.frameWidth == frameWidth && p.key == key) {
        p.lastUse = now;
        return p;
      }
    }
    if (presampled_.size() >= kPresampledPerTexture) {
      presampled_.erase(std::min_element(presampled_.begin(), presampled_.end(),
                                         [](const Presampled& a, const Presampled& b) { return a.lastUse < b.lastUse; }));
    }
    Presampled& p = presampled_.emplace_back();
    p.key = key;
    p.frameWidth = frameWidth;
    p.lastUse = now;
    return p;
  }

  // The kept tiles of a triangle drawn under a clip in frame `now`, or null in the first frame
  // it is seen in. `reach` is the triangle's pixels' bounding box within the frame.
  KeptTiles* keptTiles(const TriangleKey& key, int frameWidth, int frameHeight, const PixelRect& reach,
                       uint64_t now) const {
    for (KeptTiles& k : kept_) {
      if (k.frameWidth != frameWidth || k.frameHeight != frameHeight || !(k.key == key)) continue;
      k.lastUse = now;
      if (k.firstFrame == now) return nullptr;
      if (k.tiles.empty()) {
        k.firstColumn = reach.x / kTileWidth;
        k.firstRow = reach.y / kTileHeight;
        k.tilesAcross = (reach.x + reach.width - 1) / kTileWidth - k.firstColumn + 1;
        const int down = (reach.y + reach.height - 1) / kTileHeight - k.firstRow + 1;
        k.tiles.resize(size_t(k.tilesAcross) * size_t(down));
      }
      return &k;
    }
    if (kept_.size() >= kKeptTrianglesPerTexture) {
      // One not drawn in this frame gives way, one seen in a single frame first: the other half of
      // a quad must not take turns with this one.
      auto older = kept_.end();
      for (auto k = kept_.begin(); k != kept_.end(); ++k) {
        if (k->lastUse == now) continue;
        if (older == kept_.end() ||
            std::pair(!k->tiles.empty(), k->lastUse) < std::pair(!older->tiles.empty(), older->lastUse))
          older = k;
      }
      if (older == kept_.end()) return nullptr;
      kept_.erase(older);
    }
    KeptTiles& k = kept_.emplace_back();
    k.key = key;
    k.frameWidth = frameWidth;
    k.frameHeight = frameHeight;
    k.firstFrame = k.lastUse = now;
    return nullptr;
  }

 private:
  int width_;
  int height_;
  mutable int opaque_ = -1;
  std::vector<uint8_t> pixels_;
  const uint8_t* data_ = pixels_.data();  // read per sample; a plain pointer even unoptimised
  mutable std::vector<Presampled> presampled_;
  mutable std::vector<KeptTiles> kept_;
  mutable std::vector<std::pair<int32_t, int32_t>> seenColumns_;
};

// x / 255 rounded, exact for 0 <= x <= 255 * 255.
[[gnu::always_inline]] inline uint32_t div255(uint32_t x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}

[[gnu::always_inline]] inline void blendPixel(uint8_t* dst, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  if (a == 0) return;
  if (a == 255) {
    dst[0] = static_cast<uint8_t>(r);
    dst[1] = static_cast<uint8_t>(g);
    dst[2] = static_cast<uint8_t>(b);
    dst[3] = 255;
    return;
  }
  const uint32_t inverse = 255 - a;
  dst[0] = static_cast<uint8_t>(div255(r * a + dst[0] * inverse));
  dst[1] = static_cast<uint8_t>(div255(g * a + dst[1] * inverse));
  dst[2] = static_cast<uint8_t>(div255(b * a + dst[2] * inverse));
  dst[3] = static_cast<uint8_t>(a + div255(dst[3] * inverse));
}

[[gnu::always_inline]] inline int64_t edge(Point a, Point b, Point p) {
  return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// An attribute's value at a pixel centre: base + dx * X + dy * Y (X, Y whole pixels).
struct Plane {
  double base = 0, dx = 0, dy = 0;
  double at(int x, int y) const { return base + dx * x + dy * y; }
};

struct Triangle {
  Point p[3];
  const RenderVertex* v[3];
  int64_t area;
};

// The plane through three values at the snapped vertices, evaluated at pixel centres.
Plane makePlane(const Triangle& t, double a0, double a1, double a2) {
  const double x0 = double(t.p[0].x) / kSub, y0 = double(t.p[0].y) / kSub;
  const double x1 = double(t.p[1].x) / kSub - x0, y1 = double(t.p[1].y) / kSub - y0;
  const double x2 = double(t.p[2].x) / kSub - x0, y2 = double(t.p[2].y) / kSub - y0;
  const double det = x1 * y2 - x2 * y1;
  Plane plane;
  plane.dx = ((a1 - a0) * y2 - (a2 - a0) * y1) / det;
  plane.dy = ((a2 - a0) * x1 - (a1 - a0) * x2) / det;
  // Pixel (X, Y) has its centre at X + 0.5, Y + 0.5.
  plane.base = a0 + plane.dx * (0.5 - x0) + plane.dy * (0.5 - y0);
  return plane;
}

struct SpanSetup {
  // Texture coordinates in texels * 65536, texel centres at whole numbers.
  Plane s, t;
  // Colour channels * 65536 when they vary.
  Plane colour[4];
  uint32_t flat[4];  // the colour when it does not vary
  bool flatWhite;
};

[[gnu::always_inline]] inline uint32_t loadPixel(const uint8_t* p) {
  uint32_t value;
  memcpy(&value, p, 4);
  return value;
}

// Mixes two RGBA8 pixels, two channels per multiply: weight f of b in 0..256, rounded.
// Each 8-bit channel times at most 256 stays within its 16-bit lane.
[[gnu::always_inline]] inline uint32_t lerpPixel(uint32_t a, uint32_t b, uint32_t f) {
  const uint32_t g = 256 - f;
  const uint32_t rb = (((a & 0x00ff00ffu) * g + (b & 0x00ff00ffu) * f + 0x00800080u) >> 8) & 0x00ff00ffu;
  const uint32_t ga = (((a >> 8) & 0x00ff00ffu) * g + ((b >> 8) & 0x00ff00ffu) * f + 0x00800080u) & 0xff00ff00u;
  return rb | ga;
}

[[gnu::always_inline]] inline void blendPacked(uint8_t* dst, uint32_t src) {
  const uint32_t a = src >> 24;
  if (a == 255) {
    memcpy(dst, &src, 4);
  } else if (a != 0) {
    blendPixel(dst, src & 0xff, (src >> 8) & 0xff, (src >> 16) & 0xff, a);
  }
}

// Fixed-point values and steps are bounded so that no walk across a span can overflow, whatever
// slivers or texture coordinates come in: inside a triangle the true values lie between the
// vertices' anyway, and only degenerate slivers ever reach these bounds. NaN becomes 0.
constexpr double kMaxFixedValue = 0x1p50, kMaxFixedStep = 0x1p40;

[[gnu::always_inline]] inline int64_t toFixed(double value, double limit) {
  if (std::isnan(value)) return 0;
  return std::llround(std::clamp(value, -limit, limit));
}

struct TextureWalk {
  int64_t s, t, sStep, tStep;  // texels * 65536 at the span's first pixel, and per pixel
};

TextureWalk startWalk(const SpanSetup& setup, int x, int y) {
  return {toFixed(setup.s.at(x, y), kMaxFixedValue), toFixed(setup.t.at(x, y), kMaxFixedValue),
          toFixed(setup.s.dx, kMaxFixedStep), toFixed(setup.t.dx, kMaxFixedStep)};
}

// Four channels of two neighbouring texels, widened so that a weight up to 256 fits each lane.
using Bytes8 = uint8_t __attribute__((vector_size(8)));
using Lanes8 = uint16_t __attribute__((vector_size(16)));
using Lanes4 = uint16_t __attribute__((vector_size(8)));
using Bytes4 = uint8_t __attribute__((vector_size(4)));

struct TexelGrid {
  const uint8_t* texels;
  int width, height;
};

// Bilinear sample at (s, t). kClamp false: the caller has checked that every sample of the
// span and its right and lower neighbours lie inside the texture, so each row's pair of
// texels is one 8-byte load, mixed in 16-bit lanes.
template <bool kClamp>
[[gnu::always_inline]] inline uint32_t sample(const TexelGrid& grid, int64_t s, int64_t t) {
  const int w = grid.width;
  int64_t x0 = s >> 16, y0 = t >> 16;
  const uint32_t fx = uint32_t((s >> 8) & 0xff), fy = uint32_t((t >> 8) & 0xff);
  if constexpr (kClamp) {
    const int64_t maxX = w - 1, maxY = grid.height - 1;
    const int64_t x1 = std::clamp<int64_t>(x0 + 1, 0, maxX), y1 = std::clamp<int64_t>(y0 + 1, 0, maxY);
    x0 = std::clamp<int64_t>(x0, 0, maxX);
    y0 = std::clamp<int64_t>(y0, 0, maxY);
    const uint8_t* row0 = grid.texels + size_t(y0) * size_t(w) * 4;
    const uint8_t* row1 = grid.texels + size_t(y1) * size_t(w) * 4;
    const uint32_t top = lerpPixel(loadPixel(row0 + x0 * 4), loadPixel(row0 + x1 * 4), fx);
    const uint32_t bottom = lerpPixel(loadPixel(row1 + x0 * 4), loadPixel(row1 + x1 * 4), fx);
    return lerpPixel(top, bottom, fy);
  } else {
    const uint8_t* row0 = grid.texels + (size_t(y0) * size_t(w) + size_t(x0)) * 4;
    Bytes8 topBytes, bottomBytes;
    memcpy(&topBytes, row0, 8);
    memcpy(&bottomBytes, row0 + size_t(w) * 4, 8);
    const Lanes8 top = __builtin_convertvector(topBytes, Lanes8);
    const Lanes8 bottom = __builtin_convertvector(bottomBytes, Lanes8);
    const Lanes8 column = (top * uint16_t(256 - fy) + bottom * uint16_t(fy) + 128) >> 8;
    const Lanes4 left = __builtin_shufflevector(column, column, 0, 1, 2, 3);
    const Lanes4 right = __builtin_shufflevector(column, column, 4, 5, 6, 7);
    const Lanes4 mixed = (left * uint16_t(256 - fx) + right * uint16_t(fx) + 128) >> 8;
    const Bytes4 bytes = __builtin_convertvector(mixed, Bytes4);
    uint32_t value;
    memcpy(&value, &bytes, 4);
    return value;
  }
}

[[gnu::always_inline]] inline uint32_t modulate(uint32_t texel, const uint32_t colour[4]) {
  return div255((texel & 0xff) * colour[0]) | div255(((texel >> 8) & 0xff) * colour[1]) << 8 |
         div255(((texel >> 16) & 0xff) * colour[2]) << 16 | div255((texel >> 24) * colour[3]) << 24;
}

template <bool kClamp, bool kVarying>
void texturedSpan(uint8_t* dst, int count, int x, int y, int skip, const SpanSetup& setup,
                  const SoftwareTexture* texture, TextureWalk walk) {
  int64_t c[4] = {0, 0, 0, 0}, cStep[4] = {0, 0, 0, 0};
  if constexpr (kVarying) {
    for (int k = 0; k < 4; ++k) {
      c[k] = toFixed(setup.colour[k].at(x, y), kMaxFixedValue);
      cStep[k] = toFixed(setup.colour[k].dx, kMaxFixedStep);
      c[k] += cStep[k] * skip;
    }
  }
  const bool white = setup.flatWhite;
  const TexelGrid grid{texture->pixels(), texture->width(), texture->height()};
  for (int i = 0; i < count; ++i, dst += 4) {
    uint32_t texel = sample<kClamp>(grid, walk.s, walk.t);
    walk.s += walk.sStep;
    walk.t += walk.tStep;
    if constexpr (kVarying) {
      uint32_t colour[4];
      for (int k = 0; k < 4; ++k) {
        colour[k] = static_cast<uint32_t>(std::clamp<int64_t>(c[k] >> 16, 0, 255));
        c[k] += cStep[k];
      }
      texel = modulate(texel, colour);
    } else if (!white) {
      texel = modulate(texel, setup.flat);
    }
    blendPacked(dst, texel);
  }
}

// Whether the span's samples, which move along a straight line, and their +1 neighbours all
// fall inside the texture: then no sample needs clamping.
bool insideTexture(const SoftwareTexture* texture, const TextureWalk& walk, int count) {
  const int64_t lastS = walk.s + walk.sStep * (count - 1), lastT = walk.t + walk.tStep * (count - 1);
  const int64_t limitS = int64_t(texture->width() - 1) << 16, limitT = int64_t(texture->height() - 1) << 16;
  return std::min(walk.s, lastS) >= 0 && std::max(walk.s, lastS) < limitS && std::min(walk.t, lastT) >= 0 &&
         std::max(walk.t, lastT) < limitT;
}

void sampledSpan(uint8_t* dst, int count, const uint32_t* texels, const SpanSetup& setup, bool opaqueTexels);

// The same bits as another type of the same size; the web build's C++ library has no
// std::bit_cast.
template <typename To, typename From>
[[gnu::always_inline]] inline To sameBits(const From& from) {
  static_assert(sizeof(To) == sizeof(From));
  To to;
  memcpy(&to, &from, sizeof to);
  return to;
}

// Upright spans work out their texels this many at a time, then draw them as presampled ones:
// pairs of pixels blended at once.
constexpr int kTexelBatch = 64;

// The texels of `count` pixels of an upright span (tStep 0) from `walk` on, into `out` (RGBA8
// pixels, a frame's row or texels worked out ahead), exactly
// as sample<false> gives them (every sample and its neighbours inside the texture): the row pair
// and its vertical weight stay the same along the span, so only the horizontal position moves.
void uprightTexels(void* out, int count, const SoftwareTexture* texture, TextureWalk& walk) {
  const size_t rowBytes = size_t(texture->width()) * 4;
  const uint8_t* row0 = texture->pixels() + size_t(walk.t >> 16) * rowBytes;
  const uint8_t* row1 = row0 + rowBytes;
  const uint32_t fy = uint32_t((walk.t >> 8) & 0xff);
  const Lanes8 topWeight = Lanes8{} + uint16_t(256 - fy), bottomWeight = Lanes8{} + uint16_t(fy);
  for (int i = 0; i < count; ++i, walk.s += walk.sStep) {
    const size_t x0 = size_t(walk.s >> 16) * 4;
    const uint32_t fx = uint32_t((walk.s >> 8) & 0xff);
    Bytes8 topBytes, bottomBytes;
    memcpy(&topBytes, row0 + x0, 8);
    memcpy(&bottomBytes, row1 + x0, 8);
    const Lanes8 column = (__builtin_convertvector(topBytes, Lanes8) * topWeight +
                           __builtin_convertvector(bottomBytes, Lanes8) * bottomWeight + 128) >> 8;
    const Lanes4 left = __builtin_shufflevector(column, column, 0, 1, 2, 3);
    const Lanes4 right = __builtin_shufflevector(column, column, 4, 5, 6, 7);
    const Lanes4 mixed = (left * uint16_t(256 - fx) + right * uint16_t(fx) + 128) >> 8;
    const Bytes4 bytes = __builtin_convertvector(mixed, Bytes4);
    memcpy(static_cast<uint8_t*>(out) + size_t(i) * 4, &bytes, 4);
  }
}

// The same for an upright span whose samples reach past the texture's edge (a sprite drawn
// whole), exactly as sample<true> gives them: each pixel's texels clamped to the edge and mixed
// across and then down, in 16-bit lanes.
void uprightEdgeTexels(void* out, int count, const SoftwareTexture* texture, TextureWalk& walk) {
  const int64_t maxX = texture->width() - 1, maxY = texture->height() - 1;
  const size_t rowBytes = size_t(texture->width()) * 4;
  const int64_t y0 = walk.t >> 16;
  const uint8_t* row0 = texture->pixels() + size_t(std::clamp<int64_t>(y0, 0, maxY)) * rowBytes;
  const uint8_t* row1 = texture->pixels() + size_t(std::clamp<int64_t>(y0 + 1, 0, maxY)) * rowBytes;
  const uint32_t fy = uint32_t((walk.t >> 8) & 0xff);
  const Lanes4 topWeight = Lanes4{} + uint16_t(256 - fy), bottomWeight = Lanes4{} + uint16_t(fy);
  for (int i = 0; i < count; ++i, walk.s += walk.sStep) {
    const int64_t x0 = walk.s >> 16;
    const uint16_t fx = uint16_t((walk.s >> 8) & 0xff);
    // The left texels of both rows in one vector, the right ones in another: where both columns
    // lie inside, from one 8-byte load of each row.
    Lanes8 lefts, rights;
    if (x0 >= 0 && x0 < maxX) {
      Bytes8 topBytes, bottomBytes;
      memcpy(&topBytes, row0 + x0 * 4, 8);
      memcpy(&bottomBytes, row1 + x0 * 4, 8);
      const Lanes8 top = __builtin_convertvector(topBytes, Lanes8), bottom = __builtin_convertvector(bottomBytes, Lanes8);
      lefts = __builtin_shufflevector(top, bottom, 0, 1, 2, 3, 8, 9, 10, 11);
      rights = __builtin_shufflevector(top, bottom, 4, 5, 6, 7, 12, 13, 14, 15);
    } else {
      const size_t left = size_t(std::clamp<int64_t>(x0, 0, maxX)) * 4;
      const size_t right = size_t(std::clamp<int64_t>(x0 + 1, 0, maxX)) * 4;
      const uint64_t leftPair = loadPixel(row0 + left) | uint64_t(loadPixel(row1 + left)) << 32;
      const uint64_t rightPair = loadPixel(row0 + right) | uint64_t(loadPixel(row1 + right)) << 32;
      lefts = __builtin_convertvector(sameBits<Bytes8>(leftPair), Lanes8);
      rights = __builtin_convertvector(sameBits<Bytes8>(rightPair), Lanes8);
    }
    const Lanes8 across = (lefts * uint16_t(256 - fx) + rights * fx + 128) >> 8;
    const Lanes4 top = __builtin_shufflevector(across, across, 0, 1, 2, 3);
    const Lanes4 bottom = __builtin_shufflevector(across, across, 4, 5, 6, 7);
    const Lanes4 mixed = (top * topWeight + bottom * bottomWeight + 128) >> 8;
    const Bytes4 bytes = __builtin_convertvector(mixed, Bytes4);
    memcpy(static_cast<uint8_t*>(out) + size_t(i) * 4, &bytes, 4);
  }
}

// The texels of `count` pixels of a span from `walk` on, `inside` as chosen for the whole span:
// what drawing it would sample, for presampled rows and kept tiles.
void spanTexels(uint32_t* out, int count, const SoftwareTexture* texture, TextureWalk walk, bool inside) {
  if (walk.tStep == 0) {
    inside ? uprightTexels(out, count, texture, walk) : uprightEdgeTexels(out, count, texture, walk);
    return;
  }
  const TexelGrid grid{texture->pixels(), texture->width(), texture->height()};
  for (int i = 0; i < count; ++i, walk.s += walk.sStep, walk.t += walk.tStep)
    out[i] = inside ? sample<false>(grid, walk.s, walk.t) : sample<true>(grid, walk.s, walk.t);
}

// An upright sprite with no colour of its own: its texels a batch at a time, drawn as presampled
// ones.
template <bool kInside>
void uprightSpan(uint8_t* dst, int count, const SpanSetup& setup, const SoftwareTexture* texture, TextureWalk walk) {
  if (kInside && ((walk.t >> 8) & 0xff) == 0 && walk.sStep == 65536 && ((walk.s >> 8) & 0xff) == 0) {
    // A texel per pixel, each on a pixel centre (a background kept at the size it is drawn):
    // every weight is 0, so each pixel is its texel, and only one row is read.
    const uint8_t* from = texture->pixels() + (size_t(walk.t >> 16) * size_t(texture->width()) + size_t(walk.s >> 16)) * 4;
    if (texture->opaque()) {
      memcpy(dst, from, size_t(count) * 4);
    } else {
      for (int i = 0; i < count; ++i) blendPacked(dst + i * 4, loadPixel(from + i * 4));
    }
    return;
  }
  if (texture->opaque()) {  // then each pixel is its texel
    kInside ? uprightTexels(dst, count, texture, walk) : uprightEdgeTexels(dst, count, texture, walk);
    return;
  }
  uint32_t texels[kTexelBatch];
  for (int done = 0; done < count;) {
    const int n = std::min(count - done, kTexelBatch);
    kInside ? uprightTexels(texels, n, texture, walk) : uprightEdgeTexels(texels, n, texture, walk);
    sampledSpan(dst + size_t(done) * 4, n, texels, setup, false);
    done += n;
  }
}

// `skip` pixels of the span lie before `dst` (cut off by a clip): the walk starts where the
// whole span starts and steps over them, so each pixel gets the value a whole span gives it.
// `whole` is the length of the span unclipped.
template <bool kTextured, bool kVarying>
void drawSpan(uint8_t* dst, int count, int x, int y, int skip, int whole, const SpanSetup& setup,
              const SoftwareTexture* texture) {
  if constexpr (kTextured) {
    TextureWalk walk = startWalk(setup, x, y);
    // Chosen for the whole span, wherever a clip cuts it: the two ways round their samples
    // differently.
    const bool inside = insideTexture(texture, walk, whole);
    walk.s += walk.sStep * skip;
    walk.t += walk.tStep * skip;
    const bool upright = !kVarying && setup.flatWhite && walk.tStep == 0;  // sprites, backgrounds
    if (inside) {
      if (upright) {
        uprightSpan<true>(dst, count, setup, texture, walk);
        return;
      }
      texturedSpan<false, kVarying>(dst, count, x, y, skip, setup, texture, walk);
    } else if (upright) {
      uprightSpan<false>(dst, count, setup, texture, walk);
    } else {
      texturedSpan<true, kVarying>(dst, count, x, y, skip, setup, texture, walk);
    }
  } else if constexpr (kVarying) {
    int64_t c[4], cStep[4];
    for (int k = 0; k < 4; ++k) {
      c[k] = toFixed(setup.colour[k].at(x, y), kMaxFixedValue);
      cStep[k] = toFixed(setup.colour[k].dx, kMaxFixedStep);
      c[k] += cStep[k] * skip;
    }
    for (int i = 0; i < count; ++i, dst += 4) {
      uint32_t channel[4];
      for (int k = 0; k < 4; ++k) {
        channel[k] = static_cast<uint32_t>(std::clamp<int64_t>(c[k] >> 16, 0, 255));
        c[k] += cStep[k];
      }
      blendPixel(dst, channel[0], channel[1], channel[2], channel[3]);
    }
  } else {
    for (int i = 0; i < count; ++i, dst += 4) blendPixel(dst, setup.flat[0], setup.flat[1], setup.flat[2], setup.flat[3]);
  }
}

using SpanFunction = void (*)(uint8_t*, int, int, int, int, int, const SpanSetup&, const SoftwareTexture*);

inline int64_t ceilDiv(int64_t a, int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }  // b > 0
inline int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }   // b > 0

// One winding for all: interior where every edge function is positive. False when degenerate.
bool normalise(Triangle& t) {
  t.area = edge(t.p[0], t.p[1], t.p[2]);
  if (t.area == 0) return false;
  if (t.area < 0) {
    std::swap(t.p[1], t.p[2]);
    std::swap(t.v[1], t.v[2]);
    t.area = -t.area;
  }
  return true;
}

TriangleKey keyOf(const Triangle& t) {
  TriangleKey key;
  for (int k = 0; k < 3; ++k) {
    key.p[k] = t.p[k];
    key.u[k] = t.v[k]->u;
    key.v[k] = t.v[k]->v;
  }
  return key;
}

// The rows of a triangle's pixels, walked from row yFirst on. The walk starts at the frame's
// edge, not a clip's, so that clipping never moves where a pixel's values are computed from.
struct RowWalk {
  int xLeft, xRightWhole;  // the columns the triangle can reach within the frame
  int64_t rowValue[3], stepX[3], stepY[3], bias[3];

  RowWalk(const Triangle& t, int frameW, int yFirst) {
    const int64_t minX = std::min({t.p[0].x, t.p[1].x, t.p[2].x}), maxX = std::max({t.p[0].x, t.p[1].x, t.p[2].x});
    xLeft = static_cast<int>(std::max<int64_t>(0, minX >> kSubBits));
    xRightWhole = static_cast<int>(std::min<int64_t>(frameW - 1, maxX >> kSubBits));
    // Edge k runs from vertex k+1 to k+2. Each edge function steps by a constant per pixel
    // across a row and per row down the triangle; a pixel centre exactly on an edge is inside
    // only for top edges (horizontal, interior below) and left edges (going up the screen).
    const Point start{int64_t(xLeft) * kSub + kSub / 2, int64_t(yFirst) * kSub + kSub / 2};
    for (int k = 0; k < 3; ++k) {
      const Point a = t.p[(k + 1) % 3], b = t.p[(k + 2) % 3];
      const int64_t dx = b.x - a.x, dy = b.y - a.y;
      const bool topLeft = (dy == 0 && dx > 0) || dy < 0;
      bias[k] = topLeft ? 0 : 1;
      rowValue[k] = edge(a, b, start);
      stepX[k] = -dy * kSub;
      stepY[k] = dx * kSub;
    }
  }

  // The span of the next row as columns first..last from xLeft (first > last: none).
  void next(int64_t& first, int64_t& last) {
    first = 0;
    last = xRightWhole - xLeft;
    for (int k = 0; k < 3 && first <= last; ++k) {
      const int64_t e = rowValue[k], a = stepX[k], need = bias[k];
      if (a > 0) {
        first = std::max(first, ceilDiv(need - e, a));
      } else if (a < 0) {
        last = std::min(last, floorDiv(e - need, -a));
      } else if (e < need) {
        last = -1;
      }
    }
    for (int k = 0; k < 3; ++k) rowValue[k] += stepY[k];
  }
};

void setTexturePlanes(SpanSetup& setup, const Triangle& t, const SoftwareTexture* texture) {
  const RenderVertex& v0 = *t.v[0];
  const RenderVertex& v1 = *t.v[1];
  const RenderVertex& v2 = *t.v[2];
  const double w = texture->width() * 65536.0, h = texture->height() * 65536.0;
  setup.s = makePlane(t, v0.u * w - 32768.0, v1.u * w - 32768.0, v2.u * w - 32768.0);
  setup.t = makePlane(t, v0.v * h - 32768.0, v1.v * h - 32768.0, v2.v * h - 32768.0);
}

using Quads2 = uint64_t __attribute__((vector_size(16)));

[[gnu::always_inline]] inline Lanes8 div255(Lanes8 x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}

// Two presampled texels times a flat colour, blended over two pixels, in 16-bit lanes: the
// pixels texturedSpan gives for the same texels. The alpha lanes blend 255 by the source
// alpha, which is a + dst.a * (1 - a) as blendPixel has it; a source alpha of 0 or 255 gives
// dst or src exactly.
[[gnu::always_inline]] inline void blendTwo(uint8_t* dst, const uint32_t* texels, Lanes8 colour, bool white) {
  const Lanes8 alphaLanes = {0, 0, 0, 255, 0, 0, 0, 255};
  Bytes8 srcBytes, dstBytes;
  memcpy(&srcBytes, texels, 8);
  memcpy(&dstBytes, dst, 8);
  Lanes8 src = __builtin_convertvector(srcBytes, Lanes8);
  if (!white) src = div255(src * colour);
  // Each pixel's alpha in its four lanes, by shifts of the 64-bit halves (no byte shuffle needed).
  Quads2 a = sameBits<Quads2>(src) >> 48;
  a |= a << 16;
  a |= a << 32;
  const Lanes8 alpha = sameBits<Lanes8>(a);
  src = (src & (255 - alphaLanes)) | alphaLanes;
  const Lanes8 out = div255(src * alpha + __builtin_convertvector(dstBytes, Lanes8) * (255 - alpha));
  const Bytes8 outBytes = __builtin_convertvector(out, Bytes8);
  memcpy(dst, &outBytes, 8);
}

// Presampled texels drawn with a flat colour: a copy when white and opaque, else a blend.
void sampledSpan(uint8_t* dst, int count, const uint32_t* texels, const SpanSetup& setup, bool opaqueTexels) {
  const bool white = setup.flatWhite;
  if (white && opaqueTexels) {
    memcpy(dst, texels, size_t(count) * 4);
    return;
  }
  Lanes8 colour;
  for (int k = 0; k < 8; ++k) colour[k] = uint16_t(setup.flat[k % 4]);
  int i = 0;
  for (; i + 2 <= count; i += 2) {
    if (((texels[i] | texels[i + 1]) >> 24) == 0) continue;  // a transparent margin
    blendTwo(dst + size_t(i) * 4, texels + i, colour, white);
  }
  if (i < count) blendPacked(dst + size_t(i) * 4, white ? texels[i] : modulate(texels[i], setup.flat));
}

// Where the frame is drawn, and what drawing it keeps for later frames.
struct Target {
  uint8_t* pixels;
  int width, height;
  uint64_t now;       // the frame being drawn, to tell what was used last
  bool partial;       // under a clip: only part of the frame is drawn again
  size_t* keptTiles;  // counts the tiles kept
};

// The kept texels of tile (tx, ty) of the triangle, made now if it has been drawn often enough;
// null when they are not kept (yet) and the pixels are drawn the general way.
KeptTiles::Texels* keptTile(KeptTiles& k, int tx, int ty, const Target& target) {
  const size_t index = size_t(ty - k.firstRow) * size_t(k.tilesAcross) + size_t(tx - k.firstColumn);
  KeptTiles::Tile& tile = k.tiles[index];
  const uint64_t stamp = target.now + 1;
  const bool drawnBefore = tile.lastTouch == stamp;  // in this frame, by another row
  if (!drawnBefore) {
    tile.lastTouch = stamp;
    ++tile.touches;
  }
  if (tile.kept >= 0) return k.kept[size_t(tile.kept)].get();
  // Whether to keep it is decided once a frame, at its first row.
  if (drawnBefore || tile.touches <= kTouchesBeforeKept || k.noRoom == stamp) return nullptr;
  if (k.kept.size() < kKeptTilesPerTriangle) {
    tile.kept = int32_t(k.kept.size());
    k.kept.push_back(std::make_unique<KeptTiles::Texels>());
  } else {
    // The tile drawn longest ago gives way, unless it was drawn in the frame before or this one:
    // a region larger than the tiles kept is not worth taking turns over.
    auto oldest = std::min_element(k.kept.begin(), k.kept.end(), [&](const auto& a, const auto& b) {
      return k.tiles[a->tile].lastTouch < k.tiles[b->tile].lastTouch;
    });
    KeptTiles::Tile& old = k.tiles[(*oldest)->tile];
    if (old.lastTouch + 1 >= stamp) {
      k.noRoom = stamp;
      return nullptr;
    }
    tile.kept = old.kept;
    old.kept = -1;
    old.touches = 0;
  }
  KeptTiles::Texels& texels = *k.kept[size_t(tile.kept)];
  texels.tile = uint32_t(index);
  memset(texels.from, 0, sizeof texels.from);
  memset(texels.to, 0, sizeof texels.to);
  ++*target.keptTiles;
  return &texels;
}

// Pixels [from, to) of frame row y from a kept tile, sampled now where that row of the tile was
// not drawn before (with any columns between); the triangle's pixels in the row start at x, with
// `whole` of them.
const uint32_t* keptRow(KeptTiles::Texels& kept, int tileX, int y, int from, int to, int x, int whole,
                        const SpanSetup& setup, const SoftwareTexture* texture) {
  const int r = y % kTileHeight;
  uint32_t* row = kept.texels + size_t(r) * kTileWidth;
  auto sampleColumns = [&](int c0, int c1) {  // the tile's columns c0 .. c1 - 1
    TextureWalk walk = startWalk(setup, x, y);
    const bool inside = insideTexture(texture, walk, whole);  // as drawSpan chooses it
    walk.s += walk.sStep * (tileX + c0 - x);
    walk.t += walk.tStep * (tileX + c0 - x);
    spanTexels(row + c0, c1 - c0, texture, walk, inside);
  };
  const int a = from - tileX, b = to - tileX;
  if (kept.from[r] >= kept.to[r]) {
    sampleColumns(a, b);
    kept.from[r] = uint8_t(a);
    kept.to[r] = uint8_t(b);
  } else {
    if (a < kept.from[r]) sampleColumns(a, std::exchange(kept.from[r], uint8_t(a)));
    if (b > kept.to[r]) sampleColumns(std::exchange(kept.to[r], uint8_t(b)), b);
  }
  return row + a;
}

// Draws the triangle's pixels inside `clip` (within the frame).
void rasterise(const Target& target, const PixelRect& clip, Triangle t, const SoftwareTexture* texture) {
  uint8_t* const frame = target.pixels;
  const int frameW = target.width;
  const uint64_t now = target.now;
  if (!normalise(t)) return;
  const int64_t minY = std::min({t.p[0].y, t.p[1].y, t.p[2].y}), maxY = std::max({t.p[0].y, t.p[1].y, t.p[2].y});
  const int yTop = static_cast<int>(std::max<int64_t>(clip.y, minY >> kSubBits));
  const int yBottom = static_cast<int>(std::min<int64_t>(clip.y + clip.height - 1, maxY >> kSubBits));
  RowWalk walk(t, frameW, yTop);
  const int xLeft = walk.xLeft;
  const int xRight = std::min(clip.x + clip.width - 1, walk.xRightWhole);
  if (xLeft > xRight || yTop > yBottom || std::max(xLeft, clip.x) > xRight) return;

  SpanSetup setup;
  const RenderVertex& v0 = *t.v[0];
  const RenderVertex& v1 = *t.v[1];
  const RenderVertex& v2 = *t.v[2];
  const bool varying = v0.r != v1.r || v0.r != v2.r || v0.g != v1.g || v0.g != v2.g || v0.b != v1.b ||
                       v0.b != v2.b || v0.a != v1.a || v0.a != v2.a;
  setup.flat[0] = v0.r, setup.flat[1] = v0.g, setup.flat[2] = v0.b, setup.flat[3] = v0.a;
  setup.flatWhite = !varying && v0.r == 255 && v0.g == 255 && v0.b == 255 && v0.a == 255;
  if (varying) {
    const uint8_t RenderVertex::*channels[4] = {&RenderVertex::r, &RenderVertex::g, &RenderVertex::b,
                                                &RenderVertex::a};
    for (int k = 0; k < 4; ++k)
      setup.colour[k] = makePlane(t, 65536.0 * v0.*channels[k], 65536.0 * v1.*channels[k], 65536.0 * v2.*channels[k]);
  } else if (v0.a == 0) {
    return;  // nothing would change, textured or not
  }
  const TriangleKey key = texture ? keyOf(t) : TriangleKey{};
  const Presampled* samples = texture && !varying ? texture->presampled(key, frameW, now) : nullptr;
  KeptTiles* tiles = nullptr;
  if (texture && !varying && !samples && target.partial) {
    // Where any clip may have it draw, the same in every frame.
    const int reachTop = static_cast<int>(std::max<int64_t>(0, minY >> kSubBits));
    const int reachBottom = static_cast<int>(std::min<int64_t>(target.height - 1, maxY >> kSubBits));
    const PixelRect reach{xLeft, reachTop, walk.xRightWhole - xLeft + 1, reachBottom - reachTop + 1};
    tiles = texture->keptTiles(key, frameW, target.height, reach, now);
  }
  if (texture) setTexturePlanes(setup, t, texture);
  const bool opaqueTexels = (samples || tiles) && setup.flatWhite && texture->opaque();
  SpanFunction span = texture ? (varying ? drawSpan<true, true> : drawSpan<true, false>)
                              : (varying ? drawSpan<false, true> : drawSpan<false, false>);
  const bool opaqueFill = !texture && !varying && v0.a == 255;
  const uint32_t fillValue = uint32_t(v0.r) | uint32_t(v0.g) << 8 | uint32_t(v0.b) << 16 | 0xff000000u;
  uint8_t fillBytes[4];
  memcpy(fillBytes, &fillValue, 4);

  // Each row's span as a whole frame draws it, cut to the clip afterwards.
  for (int y = yTop; y <= yBottom; ++y) {
    int64_t first, last;
    walk.next(first, last);
    if (first > last) continue;
    const int x = xLeft + static_cast<int>(first);
    const int skip = std::max(0, clip.x - x);
    const int whole = static_cast<int>(last - first + 1);
    const int count = std::min(xLeft + static_cast<int>(last), xRight) - x + 1 - skip;
    if (count <= 0) continue;
    uint8_t* dst = frame + (size_t(y) * size_t(frameW) + size_t(x + skip)) * 4;
    if (opaqueFill) {
      for (int i = 0; i < count; ++i) memcpy(dst + i * 4, fillBytes, 4);
    } else if (samples) {
      int lead = 0, kept = 0;
      const uint32_t* row = samples->row(y, x, whole, lead, kept);
      if (row) {
        const int from = std::max(skip, lead), to = std::min(skip + count, lead + kept);
        if (to > from) sampledSpan(dst + size_t(from - skip) * 4, to - from, row + (from - lead), setup, opaqueTexels);
      } else {  // cannot happen for the same triangle; drawn the general way all the same
        span(dst, count, x, y, skip, whole, setup, texture);
      }
    } else if (tiles) {
      // A piece per tile from its kept texels where they are, the pieces between the general way.
      const int end = x + skip + count;
      int general = x + skip;  // the first pixel not drawn yet
      for (int from = general; from < end;) {
        const int tx = from / kTileWidth, to = std::min(end, (tx + 1) * kTileWidth);
        if (KeptTiles::Texels* kept = keptTile(*tiles, tx, y / kTileHeight, target)) {
          if (general < from) span(dst + size_t(general - x - skip) * 4, from - general, x, y, general - x, whole, setup, texture);
          sampledSpan(dst + size_t(from - x - skip) * 4, to - from,
                      keptRow(*kept, tx * kTileWidth, y, from, to, x, whole, setup, texture), setup, opaqueTexels);
          general = to;
        }
        from = to;
      }
      if (general < end) span(dst + size_t(general - x - skip) * 4, end - general, x, y, general - x, whole, setup, texture);
    } else {
      span(dst, count, x, y, skip, whole, setup, texture);
    }
  }
}

// Works out up to `budget` more pixels of a triangle's samples (rows are not split); returns
// how many it did.
size_t presample(Presampled& p, Triangle t, const SoftwareTexture* texture, int frameW, int frameH, size_t budget) {
  if (p.rows == 0 && p.built == 0) {
    const int64_t minY = std::min({t.p[0].y, t.p[1].y, t.p[2].y}), maxY = std::max({t.p[0].y, t.p[1].y, t.p[2].y});
    p.yTop = static_cast<int>(std::clamp<int64_t>(minY >> kSubBits, 0, frameH));
    p.rows = std::max(0, static_cast<int>(std::clamp<int64_t>(maxY >> kSubBits, -1, frameH - 1)) - p.yTop + 1);
    for (auto* v : {&p.first, &p.count, &p.lead, &p.kept}) v->assign(size_t(p.rows), 0);
    p.offset.assign(size_t(p.rows), 0);
  }
  if (p.complete()) return 0;
  SpanSetup setup;
  setTexturePlanes(setup, t, texture);
  RowWalk walk(t, frameW, p.yTop + p.built);
  size_t done = 0;
  while (p.built < p.rows && done < budget) {
    const int y = p.yTop + p.built;
    int64_t first, last;
    walk.next(first, last);
    const size_t r = size_t(p.built++);
    p.offset[r] = p.texels.size();
    if (first > last) continue;
    const int x = walk.xLeft + static_cast<int>(first);
    const int whole = static_cast<int>(last - first + 1);
    p.first[r] = x;
    p.count[r] = whole;
    TextureWalk tw = startWalk(setup, x, y);
    const bool inside = insideTexture(texture, tw, whole);
    // Transparent texels at the row's ends go: a picture's margins are most of some rows. In an
    // upright row, pixels whose four texels all lie outside the columns either texture row shows
    // are not even sampled: their texels are transparent.
    int seenFrom = 0, seenTo = whole;
    if (tw.tStep == 0) {
      const auto& columns = texture->seenColumns();
      const int64_t maxX = texture->width() - 1, maxY = texture->height() - 1;
      const auto& [first0, last0] = columns[size_t(std::clamp<int64_t>(tw.t >> 16, 0, maxY))];
      const auto& [first1, last1] = columns[size_t(std::clamp<int64_t>((tw.t >> 16) + 1, 0, maxY))];
      const int64_t seenFirst = std::min(first0, first1), seenLast = std::max(last0, last1);
      auto seen = [&](int i) {
        const int64_t column = (tw.s + tw.sStep * i) >> 16;
        return std::clamp<int64_t>(column + 1, 0, maxX) >= seenFirst && std::clamp<int64_t>(column, 0, maxX) <= seenLast;
      };
      while (seenFrom < whole && !seen(seenFrom)) ++seenFrom;
      while (seenTo > seenFrom && !seen(seenTo - 1)) --seenTo;
    }
    tw.s += tw.sStep * seenFrom;
    p.texels.resize(p.texels.size() + size_t(seenTo - seenFrom));
    spanTexels(p.texels.data() + p.offset[r], seenTo - seenFrom, texture, tw, inside);
    done += size_t(std::max(1, seenTo - seenFrom));
    size_t end = p.texels.size(), begin = p.offset[r];
    while (end > begin && (p.texels[end - 1] >> 24) == 0) --end;
    size_t from = begin;
    while (from < end && (p.texels[from] >> 24) == 0) ++from;
    p.lead[r] = static_cast<int32_t>(from - begin) + seenFrom;
    p.kept[r] = static_cast<int32_t>(end - from);
    p.texels.erase(p.texels.begin() + long(end), p.texels.end());
    p.texels.erase(p.texels.begin() + long(begin), p.texels.begin() + long(from));
  }
  if (p.complete()) p.texels.shrink_to_fit();  // grown a row at a time
  return done;
}

bool snapVertex(const RenderVertex& v, Point& out) {
  if (!std::isfinite(v.x) || !std::isfinite(v.y) || std::fabs(v.x) > kMaxCoordinate || std::fabs(v.y) > kMaxCoordinate)
    return false;
  out.x = std::llround(double(v.x) * kSub);
  out.y = std::llround(double(v.y) * kSub);
  return true;
}

// The triangle of indices [first, first + 3), snapped to the sub-pixel grid; false when a corner
// lies outside the coordinates the rasteriser takes.
bool snapTriangle(std::span<const RenderVertex> vertices, std::span<const uint32_t> indices, size_t first,
                  Triangle& t) {
  bool usable = true;
  for (size_t k = 0; k < 3; ++k) {
    t.v[k] = &vertices[indices[first + k]];
    usable = usable && snapVertex(*t.v[k], t.p[k]);
  }
  return usable;
}

}  // namespace

SoftwareRenderBackend::SoftwareRenderBackend(int width, int height)
    : width_(std::max(width, 1)), height_(std::max(height, 1)) {
  ENGINE_CHECK(width > 0 && height > 0, "SoftwareRenderBackend needs a positive size (got %dx%d)", width, height);
  const size_t bytes = size_t(width_) * size_t(height_) * 4;
  back_.assign(bytes, 0);
  front_.assign(bytes, 0);
  for (size_t i = 3; i < bytes; i += 4) back_[i] = front_[i] = 255;
}

std::unique_ptr<BackendTexture> SoftwareRenderBackend::createTexture(int width, int height, const uint8_t* rgba) {
  if (!ENGINE_CHECK(width > 0 && height > 0 && rgba, "createTexture needs pixels and a positive size (got %dx%d)",
                    width, height))
    return nullptr;
  return std::make_unique<SoftwareTexture>(width, height, rgba);
}

std::unique_ptr<BackendTexture> SoftwareRenderBackend::adoptTexture(Image&& image) {
  const int width = image.width();
  const int height = image.height();
  if (!ENGINE_CHECK(width > 0 && height > 0 && image.pixels().size() == size_t(width) * size_t(height) * 4,
                    "adoptTexture needs a decoded picture (got %dx%d)", width, height))
    return nullptr;
  return std::make_unique<SoftwareTexture>(width, height, std::move(image.pixels()));
}

void SoftwareRenderBackend::setRetained(bool retained) {
  if (retained == retained_) return;
  // One buffer holds the frame while retained: the last finished one stands until drawn over.
  if (retained) {
    back_.swap(front_);
    front_ = {};
  } else {
    front_ = back_;
  }
  retained_ = retained;
}

void SoftwareRenderBackend::beginFrame(uint8_t r, uint8_t g, uint8_t b) {
  const uint32_t value = uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | 0xff000000u;
  uint8_t bytes[4];
  memcpy(bytes, &value, 4);
  const PixelRect whole{0, 0, width_, height_};
  for (const PixelRect& rect : clip_.empty() ? std::span<const PixelRect>(&whole, 1) : std::span(clip_)) {
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
      uint8_t* dst = back_.data() + (size_t(y) * size_t(width_) + size_t(rect.x)) * 4;
      for (int i = 0; i < rect.width; ++i) memcpy(dst + i * 4, bytes, 4);
    }
  }
}

void SoftwareRenderBackend::drawTriangles(const BackendTexture* texture, std::span<const RenderVertex> vertices,
                                          std::span<const uint32_t> indices) {
  const SoftwareTexture* softwareTexture = nullptr;
  if (texture) {
    softwareTexture = dynamic_cast<const SoftwareTexture*>(texture);
    if (!ENGINE_CHECK(softwareTexture, "drawTriangles got a texture of another backend")) return;
  }
  for (uint32_t index : indices) {
    if (!ENGINE_CHECK(index < vertices.size(), "drawTriangles: index %u with %zu vertices", index, vertices.size()))
      return;
  }
  const Target target{back_.data(), width_, height_, frames_, !clip_.empty(), &keptTiles_};
  for (size_t i = 0; i + 2 < indices.size(); i += 3) {
    Triangle t;
    const bool usable = snapTriangle(vertices, indices, i, t);
    if (!usable) continue;
    if (clip_.empty()) {
      rasterise(target, {0, 0, width_, height_}, t, softwareTexture);
      continue;
    }
    // The pixel rows and columns the triangle can reach, to pass over the clip's other pieces.
    const int64_t left = std::min({t.p[0].x, t.p[1].x, t.p[2].x}) >> kSubBits;
    const int64_t right = std::max({t.p[0].x, t.p[1].x, t.p[2].x}) >> kSubBits;
    const int64_t top = std::min({t.p[0].y, t.p[1].y, t.p[2].y}) >> kSubBits;
    const int64_t bottom = std::max({t.p[0].y, t.p[1].y, t.p[2].y}) >> kSubBits;
    for (const PixelRect& rect : clip_) {
      if (left >= rect.x + rect.width || right < rect.x || top >= rect.y + rect.height || bottom < rect.y) continue;
      rasterise(target, rect, t, softwareTexture);
    }
  }
}

void SoftwareRenderBackend::endFrame() {
  if (!retained_) front_.swap(back_);  // beginFrame clears the older buffer, so no copy is needed
  ++frames_;
}

size_t SoftwareRenderBackend::prepare(const BackendTexture* texture, std::span<const RenderVertex> vertices,
                                      std::span<const uint32_t> indices, size_t budget) {
  const auto* softwareTexture = dynamic_cast<const SoftwareTexture*>(texture);
  if (!softwareTexture) return 0;
  for (uint32_t index : indices) {
    if (index >= vertices.size()) return 0;
  }
  size_t done = 0;
  for (size_t i = 0; i + 2 < indices.size(); i += 3) {
    Triangle t;
    const bool usable = snapTriangle(vertices, indices, i, t);
    if (!usable || !normalise(t)) continue;
    Presampled& p = softwareTexture->presampledEntry(keyOf(t), width_, frames_);
    // Asked for once, it may be moving: each frame would start it anew.
    if (!std::exchange(p.asked, true)) continue;
    const size_t pixels = presample(p, t, softwareTexture, width_, height_, budget - std::min(budget, done));
    done += pixels;
    presampledPixels_ += pixels;
  }
  return done;
}

bool SoftwareRenderBackend::readFrame(Image& out) {
  return out.initWithPixels(width_, height_, retained_ ? back_ : front_);
}

}  // namespace engine
