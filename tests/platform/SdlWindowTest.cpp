// The window backend on SDL's dummy video driver: no display needed, same code paths.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/backends/Backends.h"
#include "engine/backends/sdl/SdlRenderBackend.h"
#include "engine/backends/sdl/SdlWindow.h"
#include "engine/backends/sdl/SurfaceRenderBackend.h"
#include "engine/image/Image.h"
#include "engine/render/SoftwareRenderBackend.h"

using engine::RenderVertex;
using engine::WindowEvent;

namespace {

// Drives an SDL window and the renderers that draw into it, then checks events and pixels. Input
// tests queue synthetic SDL events and compare what one pollEvents() call makes of them. Drawing
// tests send the same triangles through an SDL or surface backend, and either compare the pixels
// with the software rasteriser's frame or compare the window with the backend's own. The fixture
// opens a fresh window with a 64 by 32 frame for each test, so the coordinates and byte offsets
// below assume that size. Backends are locals of the test bodies, so they go before the window
// they draw into.
class SdlWindowTest : public ::testing::Test {
 protected:
  // The driver has to be chosen before the window opens, because SDL reads the variable when its
  // video part starts. A failed ASSERT here makes gtest skip the test body, so tests can use
  // window_ without checking it.
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    window_ = engine::SdlWindow::open("test", 64, 32);
    ASSERT_TRUE(window_);
    window_->pollEvents();  // whatever the window's opening queued
  }
  // SDL_PushEvent returns 1 when the event is queued, 0 when it is filtered out and a negative
  // number on error. ASSERT leaves just this helper: the test is marked as failed but carries on.
  void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
  // SDL_Event is a union, so motion and button events must fill their own member; the button
  // argument is ignored for motion.
  void pushMouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event event{};
    event.type = type;
    if (type == SDL_MOUSEMOTION) {
      event.motion.x = x;
      event.motion.y = y;
    } else {
      event.button.button = button;
      event.button.x = x;
      event.button.y = y;
    }
    push(event);
  }
  void pushKey(Uint32 type, SDL_Keycode key) {
    SDL_Event event{};
    event.type = type;
    event.key.keysym.sym = key;
    push(event);
  }
  void pushWindow(Uint8 what) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = what;
    // Window events carry the id of the real window, which the mouse and key helpers leave at
    // zero.
    event.window.windowID = SDL_GetWindowID(window_->handle());
    push(event);
  }
  std::unique_ptr<engine::SdlWindow> window_;
};

TEST_F(SdlWindowTest, TurnsTheMouseAndKeysIntoOneFingerAndTheBackKey) {
  pushMouse(SDL_MOUSEMOTION, 1, 1);  // no finger down: nothing
  pushMouse(SDL_MOUSEBUTTONDOWN, 10, 5);
  pushMouse(SDL_MOUSEBUTTONDOWN, 11, 5, SDL_BUTTON_RIGHT);
  pushMouse(SDL_MOUSEMOTION, 12, 6);
  pushMouse(SDL_MOUSEBUTTONUP, 13, 7);
  pushMouse(SDL_MOUSEMOTION, 14, 8);
  pushKey(SDL_KEYDOWN, SDLK_ESCAPE);  // the back key acts on release
  pushKey(SDL_KEYUP, SDLK_ESCAPE);
  pushMouse(SDL_MOUSEBUTTONDOWN, 3, 4);
  pushWindow(SDL_WINDOWEVENT_MINIMIZED);  // lets go of the finger: the engine cancels it
  pushWindow(SDL_WINDOWEVENT_RESTORED);
  pushMouse(SDL_MOUSEBUTTONUP, 5, 6);  // the finger minimising let go of: nothing
  pushWindow(SDL_WINDOWEVENT_CLOSE);
  // One poll drains the whole sequence, so order and state changes are checked together: thirteen
  // pushes become eight events. The right button, the Escape press, and moves or releases without
  // a finger down add nothing.
  const std::vector<WindowEvent> events = window_->pollEvents();
  struct Expected {
    WindowEvent::Kind kind;
    float x, y;
  };
  const Expected expected[] = {
      {WindowEvent::Kind::PointerDown, 10, 5}, {WindowEvent::Kind::PointerMove, 12, 6},
      {WindowEvent::Kind::PointerUp, 13, 7},   {WindowEvent::Kind::Back, 0, 0},
      {WindowEvent::Kind::PointerDown, 3, 4},  {WindowEvent::Kind::Minimised, 0, 0},
      {WindowEvent::Kind::Restored, 0, 0},     {WindowEvent::Kind::Close, 0, 0},
  };
  // ASSERT, not EXPECT, since the loop indexes expected by the number of events received.
  ASSERT_EQ(events.size(), std::size(expected));
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].kind, expected[i].kind) << i;
    EXPECT_FLOAT_EQ(events[i].x, expected[i].x) << i;
    EXPECT_FLOAT_EQ(events[i].y, expected[i].y) << i;
  }
}

TEST_F(SdlWindowTest, FullScreenKeepsTheFrameAndMapsThePointerIntoIt) {
  // F11 is consumed by the window: it switches the mode and yields no event to the caller.
  pushKey(SDL_KEYDOWN, SDLK_F11);
  EXPECT_TRUE(window_->pollEvents().empty());
  ASSERT_TRUE(window_->fullscreen());
  int w = 0, h = 0;
  SDL_GetWindowSize(window_->handle(), &w, &h);
  const engine::WindowRect rect = window_->frameRect();
  // Cross-multiplied to compare ratios without division. In a 1024 by 768 window the frame would
  // be 1024 by 512 at y 128.
  EXPECT_EQ(rect.width * 32, rect.height * 64);  // the frame's aspect, letterboxed
  EXPECT_EQ(rect.x * 2 + rect.width, w);
  EXPECT_EQ(rect.y * 2 + rect.height, h);
  // Half way across and a quarter down the letterboxed frame is (32, 8) in frame pixels. With the
  // 1024 by 512 example the press lands at (512, 256), and (256 - 128) * 32 / 512 = 8. Integer
  // halving can lose a fraction, hence the tolerance.
  pushMouse(SDL_MOUSEBUTTONDOWN, rect.x + rect.width / 2, rect.y + rect.height / 4);
  const std::vector<WindowEvent> events = window_->pollEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NEAR(events[0].x, 32, 0.5);
  EXPECT_NEAR(events[0].y, 8, 0.5);
  window_->setFullscreen(false);
  EXPECT_FALSE(window_->fullscreen());
}

// The same draw calls through both backends give the same frame where no filtering is involved.
TEST_F(SdlWindowTest, DrawsWhatTheSoftwareBackendDraws) {
  auto backend = engine::SdlRenderBackend::create(*window_);
  ASSERT_TRUE(backend);
  EXPECT_EQ(backend->frameWidth(), 64);
  EXPECT_EQ(backend->frameHeight(), 32);
  engine::SoftwareRenderBackend software(64, 32);
  // Two rows of two RGBA texels: red, green, then blue, half-transparent white.
  const uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
  auto sdlTexture = backend->createTexture(2, 2, texels);
  auto softwareTexture = software.createTexture(2, 2, texels);
  ASSERT_TRUE(sdlTexture && softwareTexture);
  // Vertices are position, colour with alpha, then texture coordinates. This quad lays
  // half-transparent red over the left half of the frame.
  const RenderVertex coloured[] = {{0, 0, 255, 0, 0, 128, 0, 0}, {32, 0, 255, 0, 0, 128, 0, 0},
                                   {32, 32, 255, 0, 0, 128, 0, 0}, {0, 32, 255, 0, 0, 128, 0, 0}};
  // Two by two texels on two by two pixels: each pixel centre hits a texel centre, so filtering
  // cannot make the backends differ.
  const RenderVertex textured[] = {{40, 8, 255, 255, 255, 255, 0, 0}, {42, 8, 255, 255, 255, 255, 1, 0},
                                   {42, 10, 255, 255, 255, 255, 1, 1}, {40, 10, 255, 255, 255, 255, 0, 1}};
  const uint32_t indices[] = {0, 1, 2, 0, 2, 3};
  engine::Image fromSdl, fromSoftware;
  for (engine::RenderBackend* target : {static_cast<engine::RenderBackend*>(backend.get()),
                                        static_cast<engine::RenderBackend*>(&software)}) {
    target->beginFrame(0, 0, 255);
    target->drawTriangles(nullptr, coloured, indices);
    // A texture belongs to the backend that created it, so each target gets its own copy.
    target->drawTriangles(target == &software ? softwareTexture.get() : sdlTexture.get(), textured, indices);
    target->endFrame();
  }
  ASSERT_TRUE(backend->readFrame(fromSdl));
  ASSERT_TRUE(software.readFrame(fromSoftware));
  ASSERT_EQ(fromSdl.pixels().size(), fromSoftware.pixels().size());
  int worst = 0;
  for (size_t i = 0; i < fromSdl.pixels().size(); ++i)
    worst = std::max(worst, std::abs(int(fromSdl.pixels()[i]) - int(fromSoftware.pixels()[i])));
  // Two steps per channel leave room for different rounding when blending.
  EXPECT_LE(worst, 2);
  // Pixel (41, 9) gets texel (1, 1): red is 255 * 128 / 255 + 0 * 127 / 255 = 128.
  EXPECT_EQ(fromSoftware.pixels()[(9 * 64 + 41) * 4 + 0], 128);  // half-transparent white over blue
  sdlTexture.reset();
  backend.reset();
  softwareTexture.reset();
}

// Without a GPU the window surface shows the rasteriser's frame, and each frame after the first
// draws and presents only what changed.
TEST_F(SdlWindowTest, TheSurfaceBackendShowsTheFrameAndRedrawsOnlyWhatChanged) {
  // The variable forces the software choice and is cleared straight after the call, ahead of any
  // ASSERT that could return early and leave it set for later tests.
  setenv("DOTGAME_RENDERER", "software", 1);
  auto chosen = engine::backends::windowRenderer(*window_);
  unsetenv("DOTGAME_RENDERER");
  // The cast checks which renderer was chosen; chosen keeps ownership.
  auto* backend = dynamic_cast<engine::SurfaceRenderBackend*>(chosen.get());
  ASSERT_TRUE(backend);
  const uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
  auto texture = backend->createTexture(2, 2, texels);
  // Identical draws except for the sprite's x, so any change between frames comes from the sprite.
  auto frame = [&](float x) {
    const RenderVertex background[] = {{0, 0, 10, 20, 30, 255, 0, 0}, {64, 0, 10, 20, 30, 255, 0, 0},
                                       {64, 32, 10, 20, 30, 255, 0, 0}, {0, 32, 10, 20, 30, 255, 0, 0}};
    const RenderVertex sprite[] = {{x, 8, 255, 255, 255, 255, 0, 0}, {x + 4, 8, 255, 255, 255, 255, 1, 0},
                                   {x + 4, 12, 255, 255, 255, 255, 1, 1}, {x, 12, 255, 255, 255, 255, 0, 1}};
    const uint32_t indices[] = {0, 1, 2, 0, 2, 3};
    backend->beginFrame(0, 0, 0);
    backend->drawTriangles(nullptr, background, indices);
    backend->drawTriangles(texture.get(), sprite, indices);
    backend->endFrame();
  };
  frame(4);
  EXPECT_EQ(backend->lastChanged(), (std::vector<engine::PixelRect>{{0, 0, 64, 32}}));
  frame(4);
  EXPECT_TRUE(backend->lastChanged().empty());
  // Both the place the sprite left and the one it reached must be redrawn. Its 4 by 4 pixels at
  // (4, 8) grow by one pixel on each side, giving {3, 7, 6, 6}; at x 40 the same margin gives {39,
  // 7, 6, 6}.
  frame(40);
  EXPECT_EQ(backend->lastChanged(),
            (std::vector<engine::PixelRect>{{3, 7, 6, 6}, {39, 7, 6, 6}}));

  engine::Image shown;
  ASSERT_TRUE(backend->readFrame(shown));
  // The surface belongs to the window and must not be freed here. Its format and pitch are the
  // platform's choice, so it is converted to tightly packed RGBA before comparing.
  SDL_Surface* surface = SDL_GetWindowSurface(window_->handle());
  ASSERT_TRUE(surface);
  std::vector<uint8_t> onScreen(64 * 32 * 4);
  ASSERT_EQ(SDL_ConvertPixels(64, 32, surface->format->format, surface->pixels, surface->pitch,
                              SDL_PIXELFORMAT_RGBA32, onScreen.data(), 64 * 4),
            0);
  for (size_t i = 0; i < onScreen.size(); i += 4) {
    ASSERT_EQ(onScreen[i], shown.pixels()[i]) << i / 4;
    ASSERT_EQ(onScreen[i + 2], shown.pixels()[i + 2]) << i / 4;
  }
  // Pixel (5, 10) lay under the sprite at x 4 and now has the background's red, 10.
  EXPECT_EQ(shown.pixels()[(10 * 64 + 5) * 4], 10) << "the sprite has left";
  EXPECT_EQ(shown.pixels()[(8 * 64 + 40) * 4], 255) << "and arrived";
  texture.reset();
}

// Drawn straight into a window that keeps its pixels, a frame after the first draws only what
// changed, and what the window then shows is what the whole frame draws.
TEST_F(SdlWindowTest, DrawnStraightIntoTheWindowAFrameRedrawsOnlyWhatChanged) {
  auto backend = engine::SdlRenderBackend::create(*window_, engine::SdlRenderBackend::Target::Window);
  ASSERT_TRUE(backend);
  engine::SoftwareRenderBackend software(64, 32);
  const uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
  auto sdlTexture = backend->createTexture(2, 2, texels);
  auto softwareTexture = software.createTexture(2, 2, texels);
  ASSERT_TRUE(sdlTexture && softwareTexture);
  const uint32_t indices[] = {0, 1, 2, 0, 2, 3};
  // A background, a sprite at x and a half-transparent band over where the sprite goes.
  auto frame = [&](engine::RenderBackend& target, const engine::BackendTexture* texture, float x) {
    const RenderVertex background[] = {{0, 0, 10, 20, 30, 255, 0, 0}, {64, 0, 10, 20, 30, 255, 0, 0},
                                       {64, 32, 10, 20, 30, 255, 0, 0}, {0, 32, 10, 20, 30, 255, 0, 0}};
    const RenderVertex sprite[] = {{x, 8, 255, 255, 255, 255, 0, 0}, {x + 4, 8, 255, 255, 255, 255, 1, 0},
                                   {x + 4, 12, 255, 255, 255, 255, 1, 1}, {x, 12, 255, 255, 255, 255, 0, 1}};
    // One row high, crossing the sprite's rows 8 to 11. Where a changed rectangle cuts the band,
    // the background must be redrawn beneath it: blended once over red 10 it gives about 105, but
    // blended again over that result about 153.
    const RenderVertex band[] = {{0, 10, 200, 100, 0, 128, 0, 0}, {64, 10, 200, 100, 0, 128, 0, 0},
                                 {64, 11, 200, 100, 0, 128, 0, 0}, {0, 11, 200, 100, 0, 128, 0, 0}};
    target.beginFrame(0, 0, 0);
    target.drawTriangles(nullptr, background, indices);
    target.drawTriangles(texture, sprite, indices);
    target.drawTriangles(nullptr, band, indices);
    target.endFrame();
  };
  frame(*backend, sdlTexture.get(), 4);
  EXPECT_EQ(backend->lastChanged(), (std::vector<engine::PixelRect>{{0, 0, 64, 32}}));
  frame(*backend, sdlTexture.get(), 4);
  EXPECT_TRUE(backend->lastChanged().empty());
  frame(*backend, sdlTexture.get(), 40);
  // The band spans the whole width but did not change itself, so it adds no rectangle.
  EXPECT_EQ(backend->lastChanged(), (std::vector<engine::PixelRect>{{3, 7, 6, 6}, {39, 7, 6, 6}}));
  engine::Image whole;
  EXPECT_FALSE(backend->readFrame(whole)) << "nothing to read back without a target";

  // The reference draws just the final state, as one whole frame with no earlier one to build on.
  frame(software, softwareTexture.get(), 40);
  ASSERT_TRUE(software.readFrame(whole));
  std::vector<uint8_t> shown(64 * 32 * 4);
  // readFrame has nothing to give in this mode, so the pixels are read through the window's own
  // SDL renderer.
  ASSERT_EQ(SDL_RenderReadPixels(SDL_GetRenderer(window_->handle()), nullptr, SDL_PIXELFORMAT_RGBA32, shown.data(), 64 * 4), 0)
      << SDL_GetError();
  int worst = 0;
  for (size_t i = 0; i < shown.size(); i += 4) {
    // Colour channels only; the window's alpha is not compared.
    for (size_t c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(shown[i + c]) - int(whole.pixels()[i + c])));
  }
  EXPECT_LE(worst, 2);
  // Row 9 keeps clear of the band on row 10, so the plain background red is expected.
  EXPECT_EQ(shown[(9 * 64 + 5) * 4], 10) << "the sprite has left";
  EXPECT_EQ(shown[(8 * 64 + 40) * 4], 255) << "and arrived";
  sdlTexture.reset();
  backend.reset();
}

TEST_F(SdlWindowTest, TexturesMayOutliveTheRenderer) {
  auto backend = engine::SdlRenderBackend::create(*window_);
  ASSERT_TRUE(backend);
  const uint8_t texel[] = {1, 2, 3, 4};
  auto texture = backend->createTexture(1, 1, texel);
  ASSERT_TRUE(texture);
  // SDL destroys a renderer's textures along with it, so the texture object left over must not
  // destroy its SDL texture a second time.
  backend.reset();
  texture.reset();  // must not touch the destroyed renderer (the sanitizer build checks)
}

}  // namespace
