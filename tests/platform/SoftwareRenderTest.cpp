#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/image/Image.h"
#include "engine/render/SoftwareRenderBackend.h"

using engine::RenderVertex;
using engine::SoftwareRenderBackend;

namespace {

RenderVertex vertex(float x, float y, uint8_t r = 255, uint8_t g = 255, uint8_t b = 255, uint8_t a = 255, float u = 0,
                    float v = 0) {
  return RenderVertex{x, y, r, g, b, a, u, v};
}

const uint8_t* pixel(const SoftwareRenderBackend& backend, int x, int y) {
  return &backend.drawingPixels()[(size_t(y) * backend.frameWidth() + x) * 4];
}

// Pixels of the frame whose red channel is not the background's.
int countTouched(const SoftwareRenderBackend& backend) {
  int count = 0;
  for (size_t i = 0; i < backend.drawingPixels().size(); i += 4) count += backend.drawingPixels()[i] != 0;
  return count;
}

TEST(SoftwareRender, CoversPixelCentresWithTheTopLeftRule) {
  SoftwareRenderBackend backend(8, 8);
  backend.beginFrame(0, 0, 0);
  // The hypotenuse x + y = 4 runs through the centres of (0,3), (1,2), (2,1), (3,0). It is a
  // right edge of this triangle, so those pixels belong to the other half of the square.
  const RenderVertex lower[] = {vertex(0, 0), vertex(4, 0), vertex(0, 4)};
  const uint32_t indices[] = {0, 1, 2};
  backend.drawTriangles(nullptr, lower, indices);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(pixel(backend, x, y)[0], x + y < 3 ? 255 : 0) << x << "," << y;

  // Winding does not matter, and the two halves of the square tile it exactly.
  backend.beginFrame(0, 0, 0);
  const RenderVertex square[] = {vertex(0, 0, 100), vertex(4, 0, 100), vertex(4, 4, 100), vertex(0, 4, 100)};
  const uint32_t clockwise[] = {0, 1, 3, 1, 2, 3};
  const uint32_t mixed[] = {0, 3, 1, 1, 2, 3};
  for (auto* order : {clockwise, mixed}) {
    backend.beginFrame(0, 0, 0);
    backend.drawTriangles(nullptr, square, std::span<const uint32_t>(order, 6));
    EXPECT_EQ(countTouched(backend), 16);
  }
}

// A fan of thin triangles around an off-grid centre, drawn at half alpha: a pixel covered twice
// would come out brighter, a gap would stay black.
TEST(SoftwareRender, AdjacentTrianglesLeaveNoSeamsAndNoOverlaps) {
  SoftwareRenderBackend backend(64, 64);
  backend.beginFrame(0, 0, 0);
  std::vector<RenderVertex> vertices{vertex(31.3f, 30.7f, 200, 200, 200, 128)};
  const int spokes = 37;
  for (int i = 0; i < spokes; ++i) {
    const double angle = 2 * M_PI * i / spokes;
    vertices.push_back(vertex(float(31.3 + 27.9 * std::cos(angle)), float(30.7 + 26.3 * std::sin(angle)), 200, 200,
                              200, 128));
  }
  std::vector<uint32_t> indices;
  for (int i = 0; i < spokes; ++i) {
    indices.insert(indices.end(), {0u, uint32_t(1 + i), uint32_t(1 + (i + 1) % spokes)});
  }
  backend.drawTriangles(nullptr, vertices, indices);
  const uint8_t once = 100;  // 200 * 128 / 255, rounded
  int inside = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const uint8_t value = pixel(backend, x, y)[0];
      ASSERT_TRUE(value == 0 || value == once) << x << "," << y << " = " << int(value);
      inside += value == once;
    }
  // Well inside the polygon nothing is missing.
  for (int y = 20; y < 42; ++y)
    for (int x = 20; x < 42; ++x) ASSERT_EQ(pixel(backend, x, y)[0], once) << x << "," << y;
  EXPECT_NEAR(inside, M_PI * 27.9 * 26.3, 60);
}

TEST(SoftwareRender, BlendsWithStraightAlpha) {
  SoftwareRenderBackend backend(4, 4);
  struct Case {
    uint8_t r, g, b, a;
    uint8_t expected[3];
  };
  // Over a background of (0, 0, 255): out = src * a + dst * (1 - a).
  for (const Case& c : {Case{255, 0, 0, 128, {128, 0, 127}}, Case{255, 255, 255, 0, {0, 0, 255}},
                        Case{10, 20, 30, 255, {10, 20, 30}}, Case{255, 255, 0, 64, {64, 64, 191}}}) {
    backend.beginFrame(0, 0, 255);
    const RenderVertex quad[] = {vertex(0, 0, c.r, c.g, c.b, c.a), vertex(4, 0, c.r, c.g, c.b, c.a),
                                 vertex(4, 4, c.r, c.g, c.b, c.a), vertex(0, 4, c.r, c.g, c.b, c.a)};
    const uint32_t indices[] = {0, 1, 2, 0, 2, 3};
    backend.drawTriangles(nullptr, quad, indices);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(pixel(backend, 2, 2)[k], c.expected[k]) << int(c.a) << " channel " << k;
    EXPECT_EQ(pixel(backend, 2, 2)[3], 255);
  }
}

TEST(SoftwareRender, SamplesTexturesBilinearlyWithClamp) {
  SoftwareRenderBackend backend(4, 2);
  const uint8_t texels[] = {0, 0, 0, 255, 255, 255, 255, 255};  // black, white
  auto texture = backend.createTexture(2, 1, texels);
  ASSERT_TRUE(texture);
  backend.beginFrame(9, 9, 9);
  const RenderVertex quad[] = {vertex(0, 0, 255, 255, 255, 255, 0, 0), vertex(4, 0, 255, 255, 255, 255, 1, 0),
                               vertex(4, 2, 255, 255, 255, 255, 1, 1), vertex(0, 2, 255, 255, 255, 255, 0, 1)};
  const uint32_t indices[] = {0, 1, 2, 0, 2, 3};
  backend.drawTriangles(texture.get(), quad, indices);
  // Texel centres fall at pixels 0.5 and 2.5 of the stretched row; outside them the edge
  // texel is held.
  const int expected[] = {0, 64, 191, 255};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_NEAR(pixel(backend, x, y)[0], expected[x], 1) << x << "," << y;

  // Mapped one texel to one pixel, the texture comes out exactly, tinted by the vertex colour.
  SoftwareRenderBackend exact(2, 1);
  exact.beginFrame(0, 0, 0);
  const RenderVertex tinted[] = {vertex(0, 0, 255, 0, 255, 255, 0, 0), vertex(2, 0, 255, 0, 255, 255, 1, 0),
                                 vertex(2, 1, 255, 0, 255, 255, 1, 1), vertex(0, 1, 255, 0, 255, 255, 0, 1)};
  auto exactTexture = exact.createTexture(2, 1, texels);
  exact.drawTriangles(exactTexture.get(), tinted, indices);
  EXPECT_EQ(pixel(exact, 0, 0)[0], 0);
  EXPECT_EQ(pixel(exact, 1, 0)[0], 255);
  EXPECT_EQ(pixel(exact, 1, 0)[1], 0);
  EXPECT_EQ(pixel(exact, 1, 0)[2], 255);
}

// Every pixel against the sampling rule computed directly: the texel grid's centres at
// (i + 0.5) / size, bilinear between the four around the pixel centre's texture coordinate,
// edges held. Upright, rotated and tinted quads take different paths through the rasteriser.
TEST(SoftwareRender, TexturedPixelsFollowTheSamplingRule) {
  const int tw = 48, th = 36;
  std::vector<uint8_t> texels(tw * th * 4);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t((i * 73 + 11) % 256);
  for (size_t i = 3; i < texels.size(); i += 4) texels[i] = 255;
  auto reference = [&](double u, double v, int channel) {
    const double s = u * tw - 0.5, t = v * th - 0.5;
    const int x0 = int(std::floor(s)), y0 = int(std::floor(t));
    const double fx = s - x0, fy = t - y0;
    auto texel = [&](int x, int y) {
      x = std::clamp(x, 0, tw - 1);
      y = std::clamp(y, 0, th - 1);
      return double(texels[(size_t(y) * tw + x) * 4 + channel]);
    };
    const double top = texel(x0, y0) * (1 - fx) + texel(x0 + 1, y0) * fx;
    const double bottom = texel(x0, y0 + 1) * (1 - fx) + texel(x0 + 1, y0 + 1) * fx;
    return top * (1 - fy) + bottom * fy;
  };
  struct Case {
    const char* name;
    double angle;  // radians, about the quad's centre
    uint8_t tint;
    double scale;  // pixels a texel
  };
  for (const Case& c : {Case{"upright", 0, 255, 0.77}, Case{"rotated", 0.3, 255, 0.77},
                        Case{"tinted", 0, 128, 0.77}, Case{"magnified", 0, 255, 1.9}}) {
    SCOPED_TRACE(c.name);
    SoftwareRenderBackend backend(100, 80);
    auto texture = backend.createTexture(tw, th, texels.data());
    backend.beginFrame(0, 0, 0);
    // Corners off the pixel grid.
    const double cx = 49.7, cy = 39.2, hw = tw * c.scale / 2, hh = th * c.scale / 2;
    const double cosA = std::cos(c.angle), sinA = std::sin(c.angle);
    auto corner = [&](double dx, double dy, float u, float v) {
      return vertex(float(cx + dx * cosA - dy * sinA), float(cy + dx * sinA + dy * cosA), c.tint, c.tint, c.tint, 255,
                    u, v);
    };
    const RenderVertex quad[] = {corner(-hw, -hh, 0, 0), corner(hw, -hh, 1, 0), corner(hw, hh, 1, 1),
                                 corner(-hw, hh, 0, 1)};
    const uint32_t indices[] = {0, 1, 2, 0, 2, 3};
    backend.drawTriangles(texture.get(), quad, indices);
    int checked = 0;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 100; ++x) {
        // The pixel centre in the quad's own frame, then as texture coordinates.
        const double px = x + 0.5 - cx, py = y + 0.5 - cy;
        const double qx = px * cosA + py * sinA, qy = -px * sinA + py * cosA;
        const double u = (qx + hw) / (2 * hw), v = (qy + hh) / (2 * hh);
        if (u < 0.01 || u > 0.99 || v < 0.01 || v > 0.99) continue;  // edge pixels: coverage, not sampling
        ++checked;
        for (int k = 0; k < 3; ++k)
          ASSERT_NEAR(pixel(backend, x, y)[k], reference(u, v, k) * c.tint / 255, 2.0) << x << "," << y << " ch " << k;
      }
    EXPECT_GT(checked, 300);
  }
}

TEST(SoftwareRender, InterpolatesVertexColours) {
  SoftwareRenderBackend backend(101, 1);
  backend.beginFrame(0, 0, 0);
  const RenderVertex quad[] = {vertex(0, 0, 0, 0, 255), vertex(101, 0, 255, 0, 0), vertex(101, 1, 255, 0, 0),
                               vertex(0, 1, 0, 0, 255)};
  const uint32_t indices[] = {0, 1, 2, 0, 2, 3};
  backend.drawTriangles(nullptr, quad, indices);
  for (int x = 0; x < 101; x += 10) {
    const double expected = 255.0 * (x + 0.5) / 101;
    EXPECT_NEAR(pixel(backend, x, 0)[0], expected, 1.0) << x;
    EXPECT_NEAR(pixel(backend, x, 0)[2], 255 - expected, 1.0) << x;
  }
}

TEST(SoftwareRender, ClipsAndSkipsWhatCannotBeDrawn) {
  SoftwareRenderBackend backend(16, 16);
  backend.beginFrame(0, 0, 0);
  const RenderVertex huge[] = {vertex(-5000, -5000), vertex(90000, -3), vertex(-7, 70000)};
  const RenderVertex broken[] = {vertex(NAN, 0), vertex(10, 0), vertex(0, 10), vertex(3, 3)};
  const uint32_t indices[] = {0, 1, 2};
  const uint32_t outOfRange[] = {0, 1, 9};
  backend.drawTriangles(nullptr, huge, indices);
  EXPECT_EQ(countTouched(backend), 256);
  backend.beginFrame(0, 0, 0);
  backend.drawTriangles(nullptr, broken, indices);
  engine::logSetEchoToStderr(false);  // the out-of-range call is reported as misuse
  engine::logClearJournal();
  backend.drawTriangles(nullptr, broken, outOfRange);
  engine::logSetEchoToStderr(true);
  EXPECT_EQ(countTouched(backend), 0);
  EXPECT_EQ(engine::logErrorCount(), 2);
}

// A partial redraw is only exact when every pixel under a clip is the pixel of the whole frame,
// wherever the clip cuts a span: on either side, through the middle, in several pieces. The
// picture reaches past its texture's edge, where samples are clamped, as sprites' edges do.
TEST(SoftwareRender, UnderAClipEachPixelIsThePixelOfTheWholeFrame) {
  constexpr int kW = 40, kH = 24;
  std::vector<uint8_t> texels(5 * 4 * 4);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t(i * 53 + 7);
  auto draw = [&](SoftwareRenderBackend& backend, const engine::BackendTexture* texture) {
    backend.beginFrame(0, 0, 0);
    const RenderVertex picture[] = {vertex(-0.4f, 1.3f, 255, 255, 255, 230, -0.05f, -0.1f),
                                    vertex(38.2f, 1.3f, 255, 255, 255, 230, 1.1f, -0.1f),
                                    vertex(38.2f, 22.6f, 255, 255, 255, 230, 1.1f, 1.05f),
                                    vertex(-0.4f, 22.6f, 255, 255, 255, 230, -0.05f, 1.05f)};
    const uint32_t quad[] = {0, 1, 2, 0, 2, 3};
    backend.drawTriangles(texture, picture, quad);
    const RenderVertex shaded[] = {vertex(2, 20, 255, 0, 90, 255), vertex(37.5f, 3.2f, 10, 200, 0, 160),
                                   vertex(30.3f, 21.7f, 90, 40, 255, 255)};
    const uint32_t triangle[] = {0, 1, 2};
    backend.drawTriangles(nullptr, shaded, triangle);
    backend.endFrame();
  };
  SoftwareRenderBackend whole(kW, kH);
  auto wholeTexture = whole.createTexture(5, 4, texels.data());
  draw(whole, wholeTexture.get());
  engine::Image wholeFrame, clippedFrame;
  ASSERT_TRUE(whole.readFrame(wholeFrame));
  auto at = [&](const engine::Image& image, int x, int y) { return &image.pixels()[(size_t(y) * kW + x) * 4]; };
  const std::vector<engine::PixelRect> clips[] = {
      {{0, 0, 17, kH}}, {{23, 0, 17, kH}}, {{9, 5, 13, 11}}, {{31, 0, 1, kH}},
      {{0, 0, 5, 8}, {12, 0, 9, 16}, {30, 16, 10, 8}},
  };
  for (const auto& clip : clips) {
    SoftwareRenderBackend clipped(kW, kH);
    auto texture = clipped.createTexture(5, 4, texels.data());
    clipped.setClip(clip);
    draw(clipped, texture.get());
    ASSERT_TRUE(clipped.readFrame(clippedFrame));
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const bool inside = std::any_of(clip.begin(), clip.end(), [&](const engine::PixelRect& r) {
          return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
        });
        if (!inside) continue;
        ASSERT_TRUE(std::equal(at(clippedFrame, x, y), at(clippedFrame, x, y) + 4, at(wholeFrame, x, y)))
            << "pixel " << x << "," << y << " under a clip starting at " << clip[0].x << "," << clip[0].y;
      }
  }
}

// At its own size with texel centres on pixel centres (a background kept at the size it is
// drawn) each pixel is its texel: opaque ones as they are, translucent ones blended.
TEST(SoftwareRender, APictureAtItsOwnSizeShowsItsTexels) {
  constexpr int kTw = 6, kTh = 3, kX = 2, kY = 1;
  for (const bool opaque : {true, false}) {
    std::vector<uint8_t> texels(kTw * kTh * 4);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t(i * 29 + 3);
    for (size_t i = 3; i < texels.size(); i += 4) texels[i] = opaque ? 255 : uint8_t(40 + i * 11);
    SoftwareRenderBackend backend(10, 6);
    auto texture = backend.createTexture(kTw, kTh, texels.data());
    backend.beginFrame(0, 0, 0);
    const RenderVertex quad[] = {vertex(kX, kY + kTh, 255, 255, 255, 255, 0, 1),
                                 vertex(kX + kTw, kY + kTh, 255, 255, 255, 255, 1, 1),
                                 vertex(kX + kTw, kY, 255, 255, 255, 255, 1, 0), vertex(kX, kY, 255, 255, 255, 255, 0, 0)};
    const uint32_t indices[] = {0, 1, 2, 0, 2, 3};
    backend.drawTriangles(texture.get(), quad, indices);
    backend.endFrame();
    engine::Image frame;
    ASSERT_TRUE(backend.readFrame(frame));
    for (int y = 0; y < kTh; ++y)
      for (int x = 0; x < kTw; ++x) {
        const uint8_t* texel = &texels[(size_t(y) * kTw + x) * 4];
        const uint8_t* shown = &frame.pixels()[(size_t(y + kY) * 10 + x + kX) * 4];
        for (int k = 0; k < 3; ++k)
          EXPECT_EQ(shown[k], std::lround(texel[k] * texel[3] / 255.0)) << x << "," << y << (opaque ? " opaque" : "");
        EXPECT_EQ(shown[3], 255);
      }
  }
}

TEST(SoftwareRender, ReadFrameGivesTheLastFinishedFrame) {
  SoftwareRenderBackend backend(3, 2);
  backend.beginFrame(10, 20, 30);
  backend.endFrame();
  backend.beginFrame(99, 99, 99);  // not finished: must not show
  engine::Image frame;
  ASSERT_TRUE(backend.readFrame(frame));
  ASSERT_EQ(frame.width(), 3);
  ASSERT_EQ(frame.height(), 2);
  EXPECT_EQ(frame.pixels()[0], 10);
  EXPECT_EQ(frame.pixels()[1], 20);
  EXPECT_EQ(frame.pixels()[2], 30);
  EXPECT_EQ(frame.pixels()[3], 255);
}

}  // namespace

// A picture prepared while transparent is drawn from texels worked out ahead: every pixel must be
// the one the general path gives, over sizes, offsets, colours, clips and textures with and
// without alpha, including a triangle that is not upright and one that leaves the frame.
TEST(SoftwareRender, APreparedPictureDrawsThePixelsOfTheGeneralPath) {
  constexpr int kW = 61, kH = 43;
  struct Case {
    const char* name;
    float x0, y0, x1, y1;  // the quad's corners
    float shear;           // added to the right side's x: not upright when non-zero
    uint8_t r, g, b, a;
    bool opaque;
    std::vector<engine::PixelRect> clip;
    size_t budget;  // per prepare call
    bool margins = false;  // transparent columns at both sides, as round a picture
  };
  const Case cases[] = {
      {"shrunk, white", 3.3f, 2.6f, 50.1f, 31.7f, 0, 255, 255, 255, 255, false, {}, 1u << 20},
      {"shrunk, fading", 3.3f, 2.6f, 50.1f, 31.7f, 0, 255, 255, 255, 97, false, {}, 1u << 20},
      {"enlarged, fading", -6.5f, 4.0f, 70.25f, 40.5f, 0, 255, 255, 255, 3, false, {}, 1u << 20},
      {"enlarged, opaque texels, fading", -6.5f, 4.0f, 70.25f, 40.5f, 0, 255, 255, 255, 201, true, {}, 1u << 20},
      {"opaque texels, white", 1, 1, 59, 41, 0, 255, 255, 255, 255, true, {}, 1u << 20},
      {"tinted", 2.5f, 0.5f, 44.5f, 39.5f, 0, 200, 90, 30, 180, false, {}, 1u << 20},
      {"tinted, opaque", 2.5f, 0.5f, 44.5f, 39.5f, 0, 10, 250, 120, 255, true, {}, 1u << 20},
      {"sheared", 5, 3, 40, 38, 9.5f, 255, 255, 255, 128, false, {}, 1u << 20},
      {"under clips", 3.3f, 2.6f, 50.1f, 31.7f, 0, 255, 255, 255, 77, false, {{0, 0, 13, 20}, {20, 5, 7, 30}, {40, 30, 21, 13}}, 1u << 20},
      {"off the top and left", -20.2f, -15.7f, 30.6f, 25.3f, 0, 255, 255, 255, 140, false, {}, 1u << 20},
      {"a row at a time", 3.3f, 2.6f, 50.1f, 31.7f, 0, 255, 255, 255, 97, false, {}, 5},
      {"transparent margins, under clips", -6.5f, 4.0f, 70.25f, 40.5f, 0, 255, 255, 255, 150, false,
       {{0, 0, 9, 43}, {30, 0, 31, 20}}, 1u << 20, true},
      {"transparent margins, sheared", 5, 3, 40, 38, 9.5f, 255, 255, 255, 60, false, {}, 1u << 20, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    constexpr int kTw = 23, kTh = 17;
    std::vector<uint8_t> texels(kTw * kTh * 4);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t(i * 53 + 7);
    for (size_t i = 3; i < texels.size(); i += 4) texels[i] = c.opaque ? 255 : (i % 7 == 3 ? 0 : uint8_t(i * 31));
    for (size_t i = 3; c.margins && i < texels.size(); i += 4) {
      if (i / 4 % kTw < 6 || i / 4 % kTw >= kTw - 5) texels[i] = 0;
    }
    auto quad = [&](uint8_t a) {
      return std::vector<RenderVertex>{vertex(c.x0, c.y1, c.r, c.g, c.b, a, 0, 1),
                                       vertex(c.x1 + c.shear, c.y1, c.r, c.g, c.b, a, 1, 1),
                                       vertex(c.x1, c.y0, c.r, c.g, c.b, a, 1, 0), vertex(c.x0, c.y0, c.r, c.g, c.b, a, 0, 0)};
    };
    const uint32_t indices[] = {0, 1, 2, 0, 2, 3};
    const RenderVertex under[] = {vertex(0, 0, 30, 60, 90, 255), vertex(kW, 0, 200, 10, 50, 200), vertex(kW, kH, 0, 250, 0, 255),
                                  vertex(0, kH, 90, 90, 255, 120)};
    auto drawFrame = [&](SoftwareRenderBackend& backend, const engine::BackendTexture* texture) {
      backend.setClip(c.clip);
      backend.beginFrame(5, 6, 7);
      backend.drawTriangles(nullptr, under, indices);
      backend.drawTriangles(texture, quad(c.a), indices);
      backend.endFrame();
      engine::Image frame;
      EXPECT_TRUE(backend.readFrame(frame));
      return frame.pixels();
    };
    SoftwareRenderBackend general(kW, kH), prepared(kW, kH);
    auto generalTexture = general.createTexture(kTw, kTh, texels.data());
    auto preparedTexture = prepared.createTexture(kTw, kTh, texels.data());
    const std::vector<RenderVertex> transparent = quad(0);
    // Asked for once it is passed over; from then on it is worked out, a share per call.
    EXPECT_EQ(prepared.prepare(preparedTexture.get(), transparent, indices, c.budget), 0u);
    for (size_t before = size_t(-1); before != prepared.presampledPixels();) {
      before = prepared.presampledPixels();
      prepared.prepare(preparedTexture.get(), transparent, indices, c.budget);
    }
    ASSERT_GT(prepared.presampledPixels(), 0u);
    const std::vector<uint8_t> expected = drawFrame(general, generalTexture.get());
    const std::vector<uint8_t> shown = drawFrame(prepared, preparedTexture.get());
    for (size_t i = 0; i < expected.size(); i += 4) {
      ASSERT_TRUE(std::equal(shown.begin() + long(i), shown.begin() + long(i) + 4, expected.begin() + long(i)))
          << "pixel " << i / 4 % kW << "," << i / 4 / kW;
    }
  }
}

// A window redraws only what changed, and an unmoving background drawn again and again round a
// pulsing dot keeps the texels it samples there. Every redrawn pixel must be the pixel of the
// whole frame drawn afresh: while the tiles are kept, after the region moves, after the
// background is dealt anew (a new texture, perhaps where the old one was), after the view moves
// it by a fraction of a pixel, when it is drawn fading, when a kept tile's rows are drawn further
// than before, when the region is more than the tiles a triangle keeps, and when kept tiles give
// way to others.
TEST(SoftwareRender, KeptTilesDrawThePixelsOfTheWholeFrame) {
  constexpr int kW = 1300, kH = 203;  // neither a whole number of tiles; each half more than it keeps
  constexpr int kTw = 37, kTh = 23;
  auto texels = [](int seed, bool opaque) {
    std::vector<uint8_t> t(kTw * kTh * 4);
    for (size_t i = 0; i < t.size(); ++i) t[i] = uint8_t(i * 53 + 7 + size_t(seed) * 31);
    for (size_t i = 3; i < t.size(); i += 4) t[i] = opaque ? 255 : uint8_t(i * 29 + size_t(seed));
    return t;
  };
  std::vector<uint8_t> dotTexels(9 * 9 * 4);
  for (size_t i = 0; i < dotTexels.size(); ++i) dotTexels[i] = uint8_t(i * 71 + 13);
  struct Frame {
    const char* name;
    std::vector<engine::PixelRect> clip;  // empty: the whole frame
    float dotX, dotY, dotSize;
    int background = 0;  // which background is dealt
    float offset = 0;    // the view moved down by a fraction of a pixel
    uint8_t alpha = 255;
    bool keeps = false;  // tiles are kept in this frame, so the kept path is tested from here on
    float margin = 60;   // how far the background reaches past the frame: its rows sample inside it
  };
  const std::vector<engine::PixelRect> round = {{60, 20, 90, 16}, {40, 36, 130, 48}, {60, 84, 90, 12}};
  // Rows of the tiles drawn before, drawn further out to either side, and apart from where they were.
  const std::vector<engine::PixelRect> wider = {{30, 20, 150, 16}, {10, 36, 190, 48}, {30, 84, 150, 12}};
  const std::vector<engine::PixelRect> right = {{20, 40, 8, 30}, {230, 40, 90, 30}};
  const std::vector<engine::PixelRect> moved = {{300, 100, 150, 70}};
  const std::vector<engine::PixelRect> all = {{0, 0, kW, kH}};
  const std::vector<engine::PixelRect> bottom = {{0, 150, kW, kH - 150}};
  const Frame frames[] = {
      {"the first", {}, 100, 60, 20},
      {"pulse 1", round, 100, 60, 30},
      {"pulse 2", round, 100, 60, 44.5f},
      {"pulse 3", round, 100, 60, 51.2f},
      {"pulse 4", round, 100, 60, 38.7f, 0, 0, 255, true},
      {"pulse 5", round, 100, 60, 20},
      {"a wider round", wider, 100, 60, 30},
      {"right of the dot, apart", right, 100, 60, 44.5f},
      {"a wider round again", wider, 100, 60, 20},
      {"moved 1", moved, 370, 130, 25},
      {"moved 2", moved, 371, 131, 40},
      {"moved 3", moved, 372, 132, 55, 0, 0, 255, true},
      {"moved 4", moved, 373, 133, 25},
      {"dealt", {}, 100, 60, 20, 1},
      {"dealt, pulse 1", round, 100, 60, 30, 1},
      {"dealt, pulse 2", round, 100, 60, 44.5f, 1},
      {"dealt, pulse 3", round, 100, 60, 51.2f, 1},
      {"dealt, pulse 4", round, 100, 60, 33, 1, 0, 255, true},
      {"view moved 1", round, 100, 60, 30, 1, 0.37f},
      {"view moved 2", round, 100, 60, 44.5f, 1, 0.37f},
      {"view moved 3", round, 100, 60, 51.2f, 1, 0.37f},
      {"view moved 4", round, 100, 60, 20, 1, 0.37f, 255, true},
      {"fading 1", round, 100, 60, 30, 1, 0.37f, 140},
      {"fading 2", round, 100, 60, 44.5f, 1, 0.37f, 140},
      {"edges in view 1", round, 100, 60, 30, 1, 0, 255, false, 2.5f},
      {"edges in view 2", round, 100, 60, 44.5f, 1, 0, 255, false, 2.5f},
      {"edges in view 3", round, 100, 60, 51.2f, 1, 0, 255, false, 2.5f},
      {"edges in view 4", round, 100, 60, 20, 1, 0, 255, true, 2.5f},
      {"translucent texels 1", round, 100, 60, 30, 2},
      {"translucent texels 2", round, 100, 60, 44.5f, 2},
      {"translucent texels 3", round, 100, 60, 51.2f, 2},
      {"translucent texels 4", round, 100, 60, 20, 2, 0, 255, true},
      {"all of it 1", all, 200, 100, 30, 2},
      {"all of it 2", all, 200, 100, 44.5f, 2},
      {"all of it 3", all, 200, 100, 51.2f, 2, 0, 255, true},
      {"all of it 4", all, 200, 100, 20, 2},
      {"a frame elsewhere", moved, 370, 130, 25, 2},
      {"kept ones give way 1", bottom, 200, 170, 30, 2, 0, 255, true},
      {"kept ones give way 2", bottom, 200, 170, 44.5f, 2},
      {"back round the dot 1", round, 100, 60, 30, 2},
      {"back round the dot 2", round, 100, 60, 44.5f, 2},
  };
  auto draw = [&](SoftwareRenderBackend& backend, const engine::BackendTexture* background,
                  const engine::BackendTexture* dot, const Frame& f) {
    backend.beginFrame(5, 6, 7);
    const float x0 = -f.margin - 0.8f, y0 = -f.margin + 0.4f + f.offset, x1 = kW + f.margin + 2.2f,
                y1 = kH + f.margin + 1.4f + f.offset;
    const uint8_t a = f.alpha;
    const RenderVertex quad[] = {vertex(x0, y1, 255, 255, 255, a, 0, 1), vertex(x1, y1, 255, 255, 255, a, 1, 1),
                                 vertex(x1, y0, 255, 255, 255, a, 1, 0), vertex(x0, y0, 255, 255, 255, a, 0, 0)};
    const uint32_t indices[] = {0, 1, 2, 0, 2, 3};
    backend.drawTriangles(background, quad, indices);
    const float h = f.dotSize / 2;
    const RenderVertex dotQuad[] = {vertex(f.dotX - h, f.dotY + h, 255, 255, 255, 255, 0, 1),
                                    vertex(f.dotX + h, f.dotY + h, 255, 255, 255, 255, 1, 1),
                                    vertex(f.dotX + h, f.dotY - h, 255, 255, 255, 255, 1, 0),
                                    vertex(f.dotX - h, f.dotY - h, 255, 255, 255, 255, 0, 0)};
    backend.drawTriangles(dot, dotQuad, indices);
    backend.endFrame();
  };
  SoftwareRenderBackend window(kW, kH), whole(kW, kH);
  window.setRetained(true);
  auto dot = window.createTexture(9, 9, dotTexels.data());
  auto wholeDot = whole.createTexture(9, 9, dotTexels.data());
  std::unique_ptr<engine::BackendTexture> background, wholeBackground;
  int dealt = -1;
  engine::Image shown, expected;
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.name);
    if (f.background != dealt) {
      dealt = f.background;
      const std::vector<uint8_t> t = texels(dealt, dealt != 2);
      background.reset();  // the new one may well be made where the old one was
      background = window.createTexture(kTw, kTh, t.data());
      wholeBackground = whole.createTexture(kTw, kTh, t.data());
    }
    const size_t keptBefore = window.keptTiles();
    window.setClip(f.clip);
    draw(window, background.get(), dot.get(), f);
    draw(whole, wholeBackground.get(), wholeDot.get(), f);
    if (f.keeps) {
      EXPECT_GT(window.keptTiles(), keptBefore);
    }
    ASSERT_TRUE(window.readFrame(shown));
    ASSERT_TRUE(whole.readFrame(expected));
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const bool redrawn = f.clip.empty() || std::any_of(f.clip.begin(), f.clip.end(), [&](const engine::PixelRect& r) {
                               return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
                             });
        if (!redrawn) continue;
        const size_t i = (size_t(y) * kW + size_t(x)) * 4;
        ASSERT_TRUE(std::equal(shown.pixels().begin() + long(i), shown.pixels().begin() + long(i) + 4,
                               expected.pixels().begin() + long(i)))
            << "pixel " << x << "," << y;
      }
  }
  EXPECT_EQ(whole.keptTiles(), 0u);  // whole frames keep nothing
}
