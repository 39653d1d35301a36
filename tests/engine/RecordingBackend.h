/*
 * Lets the engine run in tests without a window or graphics device. It reports a fixed frame size,
 * hands out textures that know only their dimensions, and keeps the geometry of each draw call for
 * tests to inspect. The counters run on for the backend's whole life, while the draw list covers
 * one frame.
 */
#pragma once
// A render backend for tests that draws nothing and remembers every call.
#include <memory>
#include <vector>

#include "engine/render/RenderBackend.h"

namespace enginetest {

class RecordedTexture : public engine::BackendTexture {
 public:
  RecordedTexture(int w, int h) : w_(w), h_(h) {}
  int width() const override { return w_; }
  int height() const override { return h_; }

 private:
  int w_, h_;
};

class RecordingBackend : public engine::RenderBackend {
 public:
  struct Draw {
    // Borrowed, not owned: it is valid only as long as the texture itself lives.
    const engine::BackendTexture* texture;
    std::vector<engine::RenderVertex> vertices;
    std::vector<uint32_t> indices;
  };

  RecordingBackend(int width, int height) : width_(width), height_(height) {}

  int frameWidth() const override { return width_; }
  int frameHeight() const override { return height_; }
  std::unique_ptr<engine::BackendTexture> createTexture(int w, int h, const uint8_t*) override {
    ++texturesCreated;
    return std::make_unique<RecordedTexture>(w, h);
  }
  void beginFrame(uint8_t, uint8_t, uint8_t) override {
    // Cleared at the start of a frame, not at its end, so the draws can still be read after the
    // frame is over.
    draws.clear();
    ++frames;
  }
  void drawTriangles(const engine::BackendTexture* texture, std::span<const engine::RenderVertex> vertices,
                     std::span<const uint32_t> indices) override {
    // Spans only view the caller's memory, so the vertices and indices are copied to outlast the
    // call.
    draws.push_back({texture, {vertices.begin(), vertices.end()}, {indices.begin(), indices.end()}});
  }
  void endFrame() override {}
  bool readFrame(engine::Image&) override { return false; }

  std::vector<Draw> draws;  // of the last frame
  int frames = 0;
  int texturesCreated = 0;

 private:
  int width_, height_;
};

}  // namespace enginetest
