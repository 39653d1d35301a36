/*
 * Draws the same triangles through a plain SoftwareRenderBackend and through a
 * DeferredRenderBackend that wraps one of the same size, then demands equal pixels. The drawing
 * helpers see only the RenderBackend interface and make a texture, begin a frame, draw, end the
 * frame and read it back, in that order. The plain backend's result is the expected value, so no
 * reference picture is stored.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/backends/headless/DeferredRenderBackend.h"
#include "engine/image/Image.h"
#include "engine/render/SoftwareRenderBackend.h"

namespace {

using engine::RenderBackend;
using engine::RenderVertex;

// Two frames: a textured quad with a colour triangle over it, then a colour triangle only.
// The texture is dropped after each frame ends, as a sprite removed at the end of a frame is.
std::vector<uint8_t> drawAndRead(RenderBackend& backend, int frames) {
  const uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
  const RenderVertex quad[] = {{2, 2, 255, 255, 255, 255, 0, 0},
                               {30, 2, 255, 255, 255, 200, 1, 0},
                               {30, 20, 255, 255, 255, 255, 1, 1},
                               {2, 20, 255, 255, 255, 255, 0, 1}};
  const uint32_t quadIndices[] = {0, 1, 2, 0, 2, 3};
  const RenderVertex tri[] = {{0, 0, 10, 200, 30, 128, 0, 0}, {32, 8, 10, 200, 30, 255, 0, 0}, {8, 24, 250, 20, 30, 60, 0, 0}};
  const uint32_t triIndices[] = {0, 1, 2};
  for (int frame = 0; frame < frames; ++frame) {
    // Scoped to the loop body: with one frame the texture is already destroyed when readFrame runs
    // below, and a backend that postpones its drawing must still show it.
    std::unique_ptr<engine::BackendTexture> texture = backend.createTexture(2, 2, texels);
    backend.beginFrame(40, 50, 60);
    // With frames = 2 the picture read back must be the triangle on the clear colour, with nothing
    // left of the first frame's quad.
    if (frame == 0) backend.drawTriangles(texture.get(), quad, quadIndices);
    backend.drawTriangles(nullptr, tri, triIndices);
    backend.endFrame();
  }
  engine::Image image;
  // EXPECT rather than ASSERT, which returns without a value and so does not compile in a function
  // that returns one.
  EXPECT_TRUE(backend.readFrame(image));
  return image.pixels();
}

TEST(DeferredRender, AReadFrameShowsExactlyWhatTheLastFrameDrew) {
  for (int frames : {1, 2}) {
    engine::SoftwareRenderBackend eager(32, 24);
    engine::DeferredRenderBackend deferred(std::make_unique<engine::SoftwareRenderBackend>(32, 24));
    std::vector<uint8_t> expected = drawAndRead(eager, frames);
    EXPECT_EQ(drawAndRead(deferred, frames), expected) << frames << " frame(s)";
    engine::Image again;
    ASSERT_TRUE(deferred.readFrame(again));
    EXPECT_EQ(again.pixels(), expected) << "a second read of the same frame";
  }
}

// Dealing a picture hands the decoded buffer over instead of copying it; what is drawn from it
// must not change.
TEST(DeferredRender, AnAdoptedPictureDrawsLikeACopiedOne) {
  const std::vector<uint8_t> texels = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 9, 9, 9, 0};
  const RenderVertex quad[] = {{0, 0, 255, 255, 255, 255, 0, 0},
                               {16, 0, 255, 255, 255, 255, 1, 0},
                               {16, 16, 255, 255, 255, 255, 1, 1},
                               {0, 16, 255, 255, 255, 255, 0, 1}};
  const uint32_t indices[] = {0, 1, 2, 0, 2, 3};
  auto draw = [&](RenderBackend& backend, bool adopt) {
    engine::Image picture;
    EXPECT_TRUE(picture.initWithPixels(2, 2, texels));
    // Only the chosen branch runs, so the picture is moved from just when adopting, and nothing
    // reads it afterwards.
    std::unique_ptr<engine::BackendTexture> texture =
        adopt ? backend.adoptTexture(std::move(picture)) : backend.createTexture(2, 2, texels.data());
    EXPECT_TRUE(texture);
    EXPECT_EQ(texture->width(), 2);
    backend.beginFrame(0, 0, 0);
    backend.drawTriangles(texture.get(), quad, indices);
    backend.endFrame();
    engine::Image frame;
    EXPECT_TRUE(backend.readFrame(frame));
    return frame.pixels();
  };
  engine::SoftwareRenderBackend copied(16, 16), adopted(16, 16);
  engine::DeferredRenderBackend deferred(std::make_unique<engine::SoftwareRenderBackend>(16, 16));
  const std::vector<uint8_t> expected = draw(copied, false);
  // Adoption is checked without deferral first, so a failure of the next line alone points at the
  // deferring.
  EXPECT_EQ(draw(adopted, true), expected);
  EXPECT_EQ(draw(deferred, true), expected);
}

}  // namespace
