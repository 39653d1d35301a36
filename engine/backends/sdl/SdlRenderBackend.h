#pragma once
// The window backend: an SDL_Renderer on an SdlWindow, drawing triangles with SDL's geometry
// call. Each frame is drawn into a target texture of the window's launch size and then shown
// scaled to fit, so the game's metrics stay those of the launch size in full screen and a
// finished frame can always be read back; or, for a page's canvas, straight into the window,
// only where the frame changed. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "engine/render/FrameRecord.h"
#include "engine/render/RenderBackend.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace engine {

class SdlWindow;

class SdlRenderBackend : public RenderBackend {
 public:
  // Where frames are drawn. Offscreen: into the target texture, then copied to the window.
  // Window: straight into a window opened with SdlWindow::Sizing::Fixed whose pixels stay from
  // one frame to the next (a page's canvas that preserves its drawing buffer). No switch of
  // render target and no copy each frame (a switch waits for the GPU where GL is a remote
  // process, as in a browser); each frame draws again only the pixels that changed since the
  // last, and one that changed nothing draws and presents nothing. readFrame then fails.
  enum class Target { Offscreen, Window };
  // Null, with one log line under "render", when no renderer can be made for the window.
  // The window must outlive the backend. Textures may outlive it (they then hold nothing).
  static std::unique_ptr<SdlRenderBackend> create(SdlWindow& window, Target target = Target::Offscreen);
  ~SdlRenderBackend() override;

  int frameWidth() const override;
  int frameHeight() const override;
  std::unique_ptr<BackendTexture> createTexture(int width, int height, const uint8_t* rgba) override;
  void beginFrame(uint8_t r, uint8_t g, uint8_t b) override;
  void drawTriangles(const BackendTexture* texture, std::span<const RenderVertex> vertices,
                     std::span<const uint32_t> indices) override;
  void endFrame() override;
  bool readFrame(Image& out) override;

  // What draws: SDL's renderer and, for OpenGL, the GL renderer's own name.
  std::string describe() const;
  // True when no GPU draws: SDL's software renderer, or an OpenGL that rasterises on the CPU.
  bool emulatesGpu() const;
  // Target::Window: the rectangles the last frame drew again (empty when it drew nothing).
  const std::vector<PixelRect>& lastChanged() const { return frames_.changed(); }

 private:
  SdlRenderBackend(SdlWindow& window, SDL_Renderer* renderer, SDL_Texture* target, bool recorded);
  void draw(const BackendTexture* texture, std::span<const RenderVertex> vertices, std::span<const uint32_t> indices);
  void drawChanged();

  SdlWindow& window_;
  SDL_Renderer* renderer_;
  SDL_Texture* target_;  // null when drawn straight to the window (asked for, or no texture targets)
  std::shared_ptr<bool> alive_;  // textures check it before destroying themselves
  // Target::Window: the frame being drawn is recorded and compared with the one shown.
  bool recorded_;
  bool replaying_ = false;
  RetainedFrame frames_;
};

}  // namespace engine
