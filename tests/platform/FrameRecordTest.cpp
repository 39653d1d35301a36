#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/image/Image.h"
#include "engine/render/FrameRecord.h"
#include "engine/render/SoftwareRenderBackend.h"

using engine::FrameRecord;
using engine::PixelRect;
using engine::RenderVertex;
using engine::SoftwareRenderBackend;

namespace {

constexpr int kW = 97, kH = 61;

RenderVertex vertex(float x, float y, uint8_t r, uint8_t g, uint8_t b, uint8_t a, float u = 0, float v = 0) {
  return RenderVertex{x, y, r, g, b, a, u, v};
}

// A quad as the scene emits one: corners bottom-left, bottom-right, top-right, top-left.
void quad(FrameRecord& frame, const engine::BackendTexture* texture, float x0, float y0, float x1, float y1,
          uint8_t alpha = 255, uint8_t red = 255) {
  const RenderVertex v[] = {vertex(x0, y1, red, 255, 255, alpha, 0, 1), vertex(x1, y1, red, 255, 255, alpha, 1, 1),
                            vertex(x1, y0, red, 255, 255, alpha, 1, 0), vertex(x0, y0, red, 255, 255, alpha, 0, 0)};
  const uint32_t i[] = {0, 1, 2, 0, 2, 3};
  frame.add(texture, v, i);
}

struct Scene {
  std::unique_ptr<engine::BackendTexture> picture, opaque;
};

Scene makeScene(SoftwareRenderBackend& backend) {
  std::vector<uint8_t> rgba(7 * 5 * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 37 + 11);
  std::vector<uint8_t> solid(rgba);
  for (size_t i = 3; i < solid.size(); i += 4) solid[i] = 255;
  return {backend.createTexture(7, 5, rgba.data()), backend.createTexture(7, 5, solid.data())};
}

// Two bands in one call, as the game draws its lines: the first stays, the second ends at the finger.
void lines(FrameRecord& frame, float finger) {
  const RenderVertex v[] = {vertex(4, 4, 0, 0, 255, 255),  vertex(30, 4, 0, 0, 255, 255),
                            vertex(30, 8, 0, 0, 255, 255), vertex(4, 8, 0, 0, 255, 255),
                            vertex(30, 4, 0, 255, 0, 180), vertex(finger, 20, 0, 255, 0, 180),
                            vertex(finger, 24, 0, 255, 0, 180), vertex(30, 8, 0, 255, 0, 180)};
  const uint32_t i[] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
  frame.add(nullptr, v, i);
}

// A frame like the game's: a background, a sliding picture, a slanted line with varying colour,
// the traced lines.
void drawScene(FrameRecord& frame, const Scene& scene, float shift, uint8_t lineAlpha, float finger = 50) {
  frame.reset(0, 0, 0);
  quad(frame, scene.opaque.get(), -3, -2, kW + 3, kH + 2);
  quad(frame, scene.picture.get(), 10.3f + shift, 7.6f, 40.1f + shift, 33.2f, 200);
  const RenderVertex line[] = {vertex(5, 50, 255, 51, 133, lineAlpha), vertex(70 + shift, 12, 20, 51, 133, lineAlpha),
                               vertex(74 + shift, 18, 255, 200, 0, lineAlpha)};
  const uint32_t i[] = {0, 1, 2};
  frame.add(nullptr, line, i);
  quad(frame, scene.picture.get(), 60, 40, 90, 58, 255, 120);
  lines(frame, finger);
}

std::vector<uint8_t> whole(const FrameRecord& frame) {
  SoftwareRenderBackend backend(kW, kH);
  backend.beginFrame(frame.clearColour()[0], frame.clearColour()[1], frame.clearColour()[2]);
  frame.replay(backend);
  backend.endFrame();
  engine::Image image;
  EXPECT_TRUE(backend.readFrame(image));
  return image.pixels();
}

}  // namespace

// Redrawing only what changed, on top of the frame before, gives exactly the pixels of drawing
// the new frame whole: the changed rectangles cover every difference, and a pixel drawn under a
// clip is the pixel the whole frame draws.
TEST(FrameRecord, RedrawingTheChangedPiecesGivesTheWholeFrame) {
  SoftwareRenderBackend shown(kW, kH);
  shown.setRetained(true);
  const Scene scene = makeScene(shown);
  struct Step {
    const char* what;
    float shift;
    uint8_t lineAlpha;
    bool expectChange;
    float finger = 50;
  };
  const Step steps[] = {{"first", 0, 255, true},       {"the same", 0, 255, false}, {"picture moved", 3.7f, 255, true},
                        {"line faded", 3.7f, 90, true}, {"line hidden", 3.7f, 0, true}, {"back", 0, 255, true},
                        {"finger moved", 0, 255, true, 57.5f}};
  FrameRecord before(kW, kH), now(kW, kH);
  bool first = true;
  for (const Step& step : steps) {
    drawScene(now, scene, step.shift, step.lineAlpha, step.finger);
    now.dropHidden();
    std::vector<PixelRect> changed = first ? std::vector<PixelRect>{{0, 0, kW, kH}} : FrameRecord::changed(before, now);
    EXPECT_EQ(!changed.empty(), step.expectChange) << step.what;
    for (size_t i = 0; i < changed.size(); ++i)
      for (size_t j = i + 1; j < changed.size(); ++j) {
        const PixelRect &a = changed[i], &b = changed[j];
        EXPECT_FALSE(a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height)
            << step.what << ": the pieces overlap";
      }
    shown.setClip(changed.size() == 1 && changed[0] == PixelRect{0, 0, kW, kH} ? std::vector<PixelRect>{} : changed);
    if (!changed.empty()) {
      shown.beginFrame(0, 0, 0);
      now.replay(shown);
      shown.endFrame();
    }
    engine::Image image;
    ASSERT_TRUE(shown.readFrame(image));
    EXPECT_TRUE(image.pixels() == whole(now)) << step.what;
    std::swap(before, now);
    first = false;
  }
}

// When the finger moves, only its band is drawn again, not the lines drawn with it in one call;
// and a long slanted line is drawn again along itself, not over its bounding box.
TEST(FrameRecord, AMovedTriangleOfACallChangesOnlyItsPixels) {
  FrameRecord before(kW, kH), now(kW, kH);
  before.reset(0, 0, 0);
  lines(before, 50);
  now.reset(0, 0, 0);
  lines(now, 57.5f);
  const std::vector<PixelRect> changed = FrameRecord::changed(before, now);
  ASSERT_FALSE(changed.empty());
  for (const PixelRect& r : changed) {
    // The first band (x 4..30) stays; the finger's band lies in x 29..59, y 3..25.
    EXPECT_GE(r.x, 29);
    EXPECT_LE(r.x + r.width, 59);
    EXPECT_GE(r.y, 3);
    EXPECT_LE(r.y + r.height, 25);
  }

  // A line 6 pixels wide across a 640 x 480 frame whose far end moves by 9 pixels, drawn over a
  // textured background: redrawn on top of the frame before it gives the new frame's pixels,
  // from a fifth of the area of the two lines' bounding box.
  constexpr int kBigW = 640, kBigH = 480;
  SoftwareRenderBackend shown(kBigW, kBigH), whole(kBigW, kBigH);
  shown.setRetained(true);
  const Scene scene = makeScene(shown);
  auto slanted = [&](FrameRecord& frame, float endX) {
    frame.reset(0, 0, 0);
    const RenderVertex backdrop[] = {vertex(0, kBigH, 255, 255, 255, 255, 0, 1), vertex(kBigW, kBigH, 255, 255, 255, 255, 1, 1),
                                     vertex(kBigW, 0, 255, 255, 255, 255, 1, 0), vertex(0, 0, 255, 255, 255, 255, 0, 0)};
    const uint32_t quadIndices[] = {0, 1, 2, 0, 2, 3};
    frame.add(scene.opaque.get(), backdrop, quadIndices);
    const RenderVertex line[] = {vertex(20, 17, 0, 0, 255, 200), vertex(endX, 452, 0, 0, 255, 200),
                                 vertex(endX - 6, 458, 0, 0, 255, 200), vertex(14, 23, 0, 0, 255, 200)};
    frame.add(nullptr, line, quadIndices);
  };
  FrameRecord first(kBigW, kBigH), second(kBigW, kBigH);
  slanted(first, 600);
  slanted(second, 609);
  first.dropHidden();
  second.dropHidden();
  shown.beginFrame(0, 0, 0);
  first.replay(shown);
  shown.endFrame();
  const std::vector<PixelRect> pieces = FrameRecord::changed(first, second);
  double area = 0;
  for (const PixelRect& r : pieces) area += double(r.width) * r.height;
  EXPECT_GT(area, 0);
  EXPECT_LT(area, (609 - 14 + 2) * (458 - 17 + 2) / 5.0);
  shown.setClip(pieces);
  shown.beginFrame(0, 0, 0);
  second.replay(shown, pieces);
  shown.endFrame();
  whole.beginFrame(0, 0, 0);
  second.replay(whole);
  whole.endFrame();
  engine::Image redrawn, drawnWhole;
  ASSERT_TRUE(shown.readFrame(redrawn));
  ASSERT_TRUE(whole.readFrame(drawnWhole));
  EXPECT_TRUE(redrawn.pixels() == drawnWhole.pixels());
}

TEST(FrameRecord, DropsWhatAnOpaqueFullFrameQuadHides) {
  SoftwareRenderBackend backend(kW, kH);
  const Scene scene = makeScene(backend);
  struct Case {
    const char* what;
    std::function<void(FrameRecord&)> cover;
    size_t drawsLeft;
  };
  const Case cases[] = {
      {"opaque texture", [&](FrameRecord& f) { quad(f, scene.opaque.get(), 0, 0, kW, kH); }, 1},
      {"opaque colour", [&](FrameRecord& f) { quad(f, nullptr, -1, -1, kW + 1, kH + 1); }, 1},
      {"translucent texture", [&](FrameRecord& f) { quad(f, scene.picture.get(), 0, 0, kW, kH); }, 4},
      {"translucent colour", [&](FrameRecord& f) { quad(f, nullptr, 0, 0, kW, kH, 254); }, 4},
      {"short of the edge", [&](FrameRecord& f) { quad(f, scene.opaque.get(), 1, 0, kW, kH); }, 4},
  };
  for (const Case& c : cases) {
    FrameRecord frame(kW, kH);
    frame.reset(0, 0, 0);
    quad(frame, nullptr, 0, 0, kW, kH);  // a white backdrop
    quad(frame, scene.picture.get(), 5, 5, 50, 40);
    quad(frame, nullptr, 20, 20, 30, 30, 255, 0);
    c.cover(frame);
    const std::vector<uint8_t> before = whole(frame);
    frame.dropHidden();
    EXPECT_EQ(frame.draws().size(), c.drawsLeft) << c.what;
    EXPECT_TRUE(whole(frame) == before) << c.what;
  }
}

TEST(FrameRecord, TellsTexturesApartByMoreThanTheirAddress) {
  SoftwareRenderBackend backend(kW, kH);
  const Scene scene = makeScene(backend);
  const uint8_t rgba[4] = {1, 2, 3, 4};
  auto a = backend.createTexture(1, 1, rgba);
  auto b = backend.createTexture(1, 1, rgba);
  FrameRecord one(kW, kH), two(kW, kH);
  one.reset(0, 0, 0);
  two.reset(0, 0, 0);
  quad(one, a.get(), 2, 2, 9, 9);
  quad(two, b.get(), 2, 2, 9, 9);
  EXPECT_EQ(FrameRecord::changed(one, two), (std::vector<PixelRect>{{1, 1, 9, 9}}));
  // Nothing to draw: fully transparent, or off the frame.
  quad(two, scene.picture.get(), 10, 10, 20, 20, 0);
  quad(two, scene.picture.get(), kW + 5, 10, kW + 20, 20);
  EXPECT_EQ(two.draws().size(), 1u);
  two.reset(0, 0, 1);
  quad(two, a.get(), 2, 2, 9, 9);
  EXPECT_EQ(FrameRecord::changed(one, two), (std::vector<PixelRect>{{0, 0, kW, kH}})) << "another clear colour";
}
