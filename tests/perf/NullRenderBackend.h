#pragma once
// A render backend that keeps texture sizes and draws nothing, so that a measured frame is the
// game's and the engine's own work (input, scheduler, actions, visiting, building the draw
// commands) and not the rasteriser's. Main thread only.
#include <memory>

#include "engine/render/RenderBackend.h"

class NullRenderBackend : public engine::RenderBackend {
 public:
  NullRenderBackend(int width, int height) : width_(width), height_(height) {}

  int frameWidth() const override { return width_; }
  int frameHeight() const override { return height_; }
  std::unique_ptr<engine::BackendTexture> createTexture(int width, int height, const uint8_t* rgba) override;
  void beginFrame(uint8_t, uint8_t, uint8_t) override {}
  // Counts the triangles so the work of building them cannot be optimised away.
  void drawTriangles(const engine::BackendTexture* texture, std::span<const engine::RenderVertex> vertices,
                     std::span<const uint32_t> indices) override;
  void endFrame() override {}
  bool readFrame(engine::Image&) override { return false; }

  long triangles() const { return triangles_; }

 private:
  int width_;
  int height_;
  long triangles_ = 0;
};
