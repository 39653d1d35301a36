/*
 * Draws triangles through an SDL_Renderer along one of two paths chosen at creation. Unrecorded,
 * beginFrame clears and drawTriangles draws at once, into the target texture if there is one, and
 * endFrame scales that texture into the window and presents. Recorded, beginFrame and
 * drawTriangles only fill the record in frames_, and endFrame replays it clipped to the rectangles
 * that changed. Both paths end in draw, and both expect beginFrame, then the triangles, then
 * endFrame.
 */
#include "engine/backends/sdl/SdlRenderBackend.h"

#include <SDL.h>

#include "engine/backends/sdl/SdlWindow.h"
#include "engine/base/Log.h"
#include "engine/image/Image.h"

namespace engine {
namespace {

constexpr const char* kTag = "render";

// Owns its SDL_Texture only as long as the backend lives. The weak pointer watches the backend's
// flag, so handle() must not be used once the backend is gone, while width and height stay
// readable.
class SdlTexture : public BackendTexture {
 public:
  SdlTexture(SDL_Texture* texture, int width, int height, std::weak_ptr<bool> alive)
      : texture_(texture), width_(width), height_(height), alive_(std::move(alive)) {}
  // Destroying the renderer destroys its textures; a texture that outlives it must not again.
  ~SdlTexture() override {
    if (!alive_.expired()) SDL_DestroyTexture(texture_);
  }
  int width() const override { return width_; }
  int height() const override { return height_; }
  SDL_Texture* handle() const { return texture_; }

 private:
  SDL_Texture* texture_;
  int width_;
  int height_;
  std::weak_ptr<bool> alive_;
};

}  // namespace

std::unique_ptr<SdlRenderBackend> SdlRenderBackend::create(SdlWindow& window, Target target) {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  // No vsync: the host paces frames at the game's frame interval itself.
  SDL_Renderer* renderer = SDL_CreateRenderer(window.handle(), -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  // Flags of 0 let SDL take whatever renderer it has, its software one included, when no
  // accelerated one with target textures can be made.
  if (!renderer) renderer = SDL_CreateRenderer(window.handle(), -1, 0);
  if (!renderer) {
    ENGINE_LOGE(kTag, "cannot create a renderer: %s", SDL_GetError());
    return nullptr;
  }
  // Untextured triangles blend by this renderer-wide mode; textured ones use the mode set on their
  // texture.
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
  if (target == Target::Window) {
    return std::unique_ptr<SdlRenderBackend>(new SdlRenderBackend(window, renderer, nullptr, true));
  }
  SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET,
                                           window.frameWidth(), window.frameHeight());
  if (!texture) {
    ENGINE_LOGW(kTag, "no render target (%s): drawing to the window, screenshots unavailable", SDL_GetError());
  } else {
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    // The copy to the window replaces pixels outright, so alpha left in the target by blending
    // plays no part.
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  }
  // With a null texture the backend still draws whole frames, straight to the window, and
  // readFrame fails.
  return std::unique_ptr<SdlRenderBackend>(new SdlRenderBackend(window, renderer, texture, false));
}

SdlRenderBackend::SdlRenderBackend(SdlWindow& window, SDL_Renderer* renderer, SDL_Texture* target, bool recorded)
    : window_(window),
      renderer_(renderer),
      target_(target),
      alive_(std::make_shared<bool>(true)),
      recorded_(recorded),
      frames_(window.frameWidth(), window.frameHeight()) {}

SdlRenderBackend::~SdlRenderBackend() {
  // Every SdlTexture holds only a weak reference, so this expires them all and their destructors
  // leave SDL alone. target_ needs no call of its own: it goes with the renderer.
  alive_.reset();
  SDL_DestroyRenderer(renderer_);
}

int SdlRenderBackend::frameWidth() const { return window_.frameWidth(); }
int SdlRenderBackend::frameHeight() const { return window_.frameHeight(); }

std::unique_ptr<BackendTexture> SdlRenderBackend::createTexture(int width, int height, const uint8_t* rgba) {
  if (!ENGINE_CHECK(width > 0 && height > 0 && rgba, "createTexture needs pixels and a positive size (got %dx%d)",
                    width, height))
    return nullptr;
  SDL_Texture* texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, width, height);
  if (!texture) {
    ENGINE_LOGE(kTag, "cannot create a %dx%d texture: %s", width, height, SDL_GetError());
    return nullptr;
  }
  // The pitch is in bytes and rows are tightly packed: a picture 256 wide takes 1024 bytes a row,
  // and rgba must hold width * height * 4.
  if (SDL_UpdateTexture(texture, nullptr, rgba, width * 4) != 0) {
    ENGINE_LOGE(kTag, "cannot upload a %dx%d texture: %s", width, height, SDL_GetError());
    // No SdlTexture owns it yet, so it is freed by hand.
    SDL_DestroyTexture(texture);
    return nullptr;
  }
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
  return std::make_unique<SdlTexture>(texture, width, height, alive_);
}

void SdlRenderBackend::beginFrame(uint8_t r, uint8_t g, uint8_t b) {
  if (recorded_) {
    frames_.drawing().reset(r, g, b);
    return;
  }
  // Set again each frame because endFrame leaves the window as the render target.
  if (target_) SDL_SetRenderTarget(renderer_, target_);
  SDL_SetRenderDrawColor(renderer_, r, g, b, 255);
  SDL_RenderClear(renderer_);
}

void SdlRenderBackend::drawTriangles(const BackendTexture* texture, std::span<const RenderVertex> vertices,
                                     std::span<const uint32_t> indices) {
  // The replay in drawChanged comes back through this method; without replaying_ its calls would
  // be added to the very record being read instead of being drawn.
  if (recorded_ && !replaying_) {
    frames_.drawing().add(texture, vertices, indices);
    return;
  }
  draw(texture, vertices, indices);
}

void SdlRenderBackend::draw(const BackendTexture* texture, std::span<const RenderVertex> vertices,
                            std::span<const uint32_t> indices) {
  if (vertices.empty() || indices.size() < 3) return;
  const SdlTexture* sdlTexture = nullptr;
  if (texture) {
    // A null texture is allowed and means plain vertex colours; one made by a different backend
    // has no SDL handle, so the call is dropped.
    sdlTexture = dynamic_cast<const SdlTexture*>(texture);
    if (!ENGINE_CHECK(sdlTexture, "drawTriangles got a texture of another backend")) return;
  }
  // One index out of range drops the whole call before anything is drawn.
  for (uint32_t index : indices) {
    if (!ENGINE_CHECK(index < vertices.size(), "drawTriangles: index %u with %zu vertices", index, vertices.size()))
      return;
  }
  // SDL reads the vertices in place through strides: RenderVertex is not copied.
  const int stride = static_cast<int>(sizeof(RenderVertex));
  const RenderVertex& first = vertices.front();
  // Each pointer is a field of the first vertex and the stride steps to the same field of the
  // next, so RenderVertex must keep x, y and u, v as adjacent floats and its colour as four bytes
  // in SDL_Color's order. Indices past the last full triangle are cut off: 8 become 6. The final 4
  // is the size of one index in bytes.
  if (SDL_RenderGeometryRaw(renderer_, sdlTexture ? sdlTexture->handle() : nullptr, &first.x, stride,
                            reinterpret_cast<const SDL_Color*>(&first.r), stride, &first.u, stride,
                            static_cast<int>(vertices.size()), indices.data(),
                            static_cast<int>(indices.size() / 3 * 3), 4) != 0) {
    ENGINE_LOGE(kTag, "cannot draw %zu triangles: %s", indices.size() / 3, SDL_GetError());
  }
}

void SdlRenderBackend::drawChanged() {
  // One row: each piece is a pass over every call that reaches it, and filling is cheap here.
  const std::vector<PixelRect>& changed = frames_.finish(frameHeight());
  const FrameRecord& drawing = frames_.drawing();
  const uint8_t* clear = drawing.clearColour();
  replaying_ = true;
  for (const PixelRect& rect : changed) {
    // Within the rectangle the frame is drawn as a whole frame would be: the clear colour, then
    // every call in order; the clip keeps the pixels around it as they were.
    const SDL_Rect clip{rect.x, rect.y, rect.width, rect.height};
    SDL_RenderSetClipRect(renderer_, &clip);
    SDL_SetRenderDrawColor(renderer_, clear[0], clear[1], clear[2], 255);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_RenderFillRect(renderer_, &clip);
    // Put back before the replay, whose untextured triangles blend by this mode.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    drawing.replay(*this, {&rect, 1});
  }
  replaying_ = false;
  // A clip left set would confine later drawing to the last rectangle.
  SDL_RenderSetClipRect(renderer_, nullptr);
  if (!changed.empty()) SDL_RenderPresent(renderer_);
  frames_.shown();
}

void SdlRenderBackend::endFrame() {
  if (recorded_) {
    drawChanged();
    return;
  }
  // The window is cleared to black first, for the bars around the frame. An 800x600 frame in a
  // 1920x1080 window scales by 1.8 to 1440x1080, leaving 240 pixels on each side.
  if (target_) {
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const WindowRect rect = window_.frameRect();
    const SDL_Rect destination{rect.x, rect.y, rect.width, rect.height};
    SDL_RenderCopy(renderer_, target_, nullptr, &destination);
  }
  SDL_RenderPresent(renderer_);
}

std::string SdlRenderBackend::describe() const {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer_, &info) != 0) return "unknown";
  std::string name = info.name ? info.name : "unknown";
  // A prefix test, so that SDL's "opengles" and "opengles2" renderers match as well.
  if (name.rfind("opengl", 0) == 0) {
    // GL's own name of its renderer; the renderer's context is current on this thread.
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned kGlRenderer = 0x1F01;
    if (auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"))) {
      if (const unsigned char* gl = getString(kGlRenderer)) name += std::string(" (") + reinterpret_cast<const char*>(gl) + ")";
    }
  }
  return name;
}

bool SdlRenderBackend::emulatesGpu() const {
  const std::string name = describe();
  // Searched for anywhere in the description, case-sensitively, so both SDL's own "software" and a
  // GL name in the brackets are found: "opengl (llvmpipe)" gives true, "unknown" gives false.
  for (const char* cpu : {"software", "llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
    if (name.find(cpu) != std::string::npos) return true;
  }
  return false;
}

bool SdlRenderBackend::readFrame(Image& out) {
  if (!target_) {
    ENGINE_LOGE(kTag, "cannot read the frame back: the renderer has no render target");
    return false;
  }
  const int w = frameWidth(), h = frameHeight();
  std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
  // The target in use is put back after the read, failed or not, so a call between beginFrame and
  // endFrame does not divert the drawing that follows.
  SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
  SDL_SetRenderTarget(renderer_, target_);
  const int result = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), w * 4);
  SDL_SetRenderTarget(renderer_, previous);
  if (result != 0) {
    ENGINE_LOGE(kTag, "cannot read the frame back: %s", SDL_GetError());
    return false;
  }
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;  // the frame is opaque
  return out.initWithPixels(w, h, std::move(pixels));
}

}  // namespace engine
