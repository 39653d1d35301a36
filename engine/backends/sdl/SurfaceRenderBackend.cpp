#include "engine/backends/sdl/SurfaceRenderBackend.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "engine/backends/sdl/SdlWindow.h"
#include "engine/base/Log.h"
#include "engine/image/Image.h"

namespace engine {
namespace {
constexpr const char* kTag = "render";
// Pixels of transparent pictures sampled ahead in one frame: a tenth of a millisecond or so, so
// that a picture drawn transparent until it fades in is ready within a few dozen frames.
constexpr size_t kPrepareBudget = size_t(1) << 16;

// Rows of RGBA8 pixels into a surface of 32-bit pixels with blue in the low byte (the X
// server's own layout, and so the window surface's on X): red and blue change places,
// four pixels at a time, where SDL's general converter takes one at a time.
using Pixels4 = uint32_t __attribute__((vector_size(16)));
bool copyInto(const SDL_Surface* surface, const uint8_t* from, int fromPitch, int x, int y, int width, int height) {
  const Uint32 format = surface->format->format;
  if (format != SDL_PIXELFORMAT_RGB888 && format != SDL_PIXELFORMAT_ARGB8888) return false;
  for (int row = 0; row < height; ++row) {
    const uint8_t* in = from + size_t(row) * size_t(fromPitch);
    uint8_t* out = static_cast<uint8_t*>(surface->pixels) + size_t(y + row) * size_t(surface->pitch) + size_t(x) * 4;
    int i = 0;
    for (; i + 4 <= width; i += 4) {
      Pixels4 p;
      memcpy(&p, in + size_t(i) * 4, 16);
      p = (p & 0xff00ff00u) | (p & 0xffu) << 16 | (p >> 16 & 0xffu);
      memcpy(out + size_t(i) * 4, &p, 16);
    }
    for (; i < width; ++i) {
      uint32_t p;
      memcpy(&p, in + size_t(i) * 4, 4);
      p = (p & 0xff00ff00u) | (p & 0xffu) << 16 | (p >> 16 & 0xffu);
      memcpy(out + size_t(i) * 4, &p, 4);
    }
  }
  return true;
}
}  // namespace

std::unique_ptr<SurfaceRenderBackend> SurfaceRenderBackend::create(SdlWindow& window) {
  // Without this SDL would put the window surface on an OpenGL texture, loading a GL stack
  // that only emulates a GPU here.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (!SDL_GetWindowSurface(window.handle())) {
    ENGINE_LOGE(kTag, "the window has no surface to draw into: %s", SDL_GetError());
    return nullptr;
  }
  return std::unique_ptr<SurfaceRenderBackend>(new SurfaceRenderBackend(window));
}

SurfaceRenderBackend::SurfaceRenderBackend(SdlWindow& window)
    : window_(window),
      pixels_(window.frameWidth(), window.frameHeight()),
      frames_(window.frameWidth(), window.frameHeight()) {
  pixels_.setRetained(true);
}

std::unique_ptr<BackendTexture> SurfaceRenderBackend::createTexture(int width, int height, const uint8_t* rgba) {
  return pixels_.createTexture(width, height, rgba);
}

std::unique_ptr<BackendTexture> SurfaceRenderBackend::adoptTexture(Image&& image) {
  return pixels_.adoptTexture(std::move(image));
}

void SurfaceRenderBackend::beginFrame(uint8_t r, uint8_t g, uint8_t b) { frames_.drawing().reset(r, g, b); }

void SurfaceRenderBackend::drawTriangles(const BackendTexture* texture, std::span<const RenderVertex> vertices,
                                         std::span<const uint32_t> indices) {
  frames_.drawing().add(texture, vertices, indices);
}

void SurfaceRenderBackend::endFrame() {
  const std::vector<PixelRect>& changed = frames_.finish();
  if (!changed.empty()) {
    const bool part = !frames_.changedWhole();
    pixels_.setClip(part ? changed : std::vector<PixelRect>{});
    const FrameRecord& drawing = frames_.drawing();
    const uint8_t* clear = drawing.clearColour();
    // Under an opaque picture that covers the frame the clear colour never shows.
    if (!drawing.coveredWhole()) pixels_.beginFrame(clear[0], clear[1], clear[2]);
    drawing.replay(pixels_, part ? std::span<const PixelRect>(changed) : std::span<const PixelRect>());
    pixels_.endFrame();
  }
  present();
  // After the present, so that the frame is shown no later for it; none in a frame that drew
  // everything (a deal), which has had its share.
  size_t budget = frames_.changedWhole() ? 0 : kPrepareBudget;
  for (const FrameRecord::Draw& d : frames_.drawing().transparentDraws())
    budget -= std::min(budget, pixels_.prepare(d.texture, frames_.drawing().vertices(d), frames_.drawing().indices(d), budget));
  frames_.shown();
}

void SurfaceRenderBackend::present() {
  SDL_Window* handle = window_.handle();
  SDL_Surface* surface = SDL_GetWindowSurface(handle);  // a new one after a resize
  if (!surface) {
    ENGINE_LOGE(kTag, "the window lost its surface: %s", SDL_GetError());
    return;
  }
  const bool fresh = surface != surface_ || surface->w != surfaceWidth_ || surface->h != surfaceHeight_;
  surface_ = surface;
  surfaceWidth_ = surface->w;
  surfaceHeight_ = surface->h;
  const bool exposed = window_.takeExposed();
  if (frames_.changed().empty() && !fresh && !exposed) return;

  const int w = frameWidth(), h = frameHeight();
  const uint8_t* pixels = pixels_.drawingPixels().data();
  if (surface->w == w && surface->h == h) {
    std::vector<PixelRect> rects = frames_.changed();
    if (fresh || exposed) rects = {{0, 0, w, h}};
    std::vector<SDL_Rect> sdlRects;
    for (const PixelRect& r : rects) {
      const size_t from = (size_t(r.y) * size_t(w) + size_t(r.x)) * 4;
      uint8_t* to = static_cast<uint8_t*>(surface->pixels) + size_t(r.y) * size_t(surface->pitch) +
                    size_t(r.x) * surface->format->BytesPerPixel;
      if (!copyInto(surface, pixels + from, w * 4, r.x, r.y, r.width, r.height))
        SDL_ConvertPixels(r.width, r.height, SDL_PIXELFORMAT_RGBA32, pixels + from, w * 4, surface->format->format, to,
                          surface->pitch);
      sdlRects.push_back({r.x, r.y, r.width, r.height});
    }
    SDL_UpdateWindowSurfaceRects(handle, sdlRects.data(), static_cast<int>(sdlRects.size()));
    return;
  }
  // Another size (full screen, a resized window): the whole frame, scaled to fit and centred.
  SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(pixels), w, h, 32, w * 4,
                                                          SDL_PIXELFORMAT_RGBA32);
  if (!frame) {
    ENGINE_LOGE(kTag, "cannot show the frame: %s", SDL_GetError());
    return;
  }
  SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
  const WindowRect rect = window_.frameRect();
  SDL_Rect destination{rect.x, rect.y, rect.width, rect.height};
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  SDL_BlitScaled(frame, nullptr, surface, &destination);
  SDL_FreeSurface(frame);
  SDL_UpdateWindowSurface(handle);
}

bool SurfaceRenderBackend::readFrame(Image& out) { return pixels_.readFrame(out); }

}  // namespace engine
