// Any vertices (NaN, infinities, slivers, huge coordinates or texture coordinates) and any
// indices: drawing stays inside the frame and free of undefined behaviour.
#include <cstring>

#include "engine/base/Log.h"
#include "engine/render/SoftwareRenderBackend.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::logSetEchoToStderr(false);
  static engine::SoftwareRenderBackend backend(37, 23);
  static const uint8_t texels[3 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0,
                                            9, 9, 9, 9, 200, 100, 50, 255, 1, 2, 3, 4};
  static auto texture = backend.createTexture(3, 2, texels);
  if (size < 1) return 0;
  const bool textured = data[0] & 1;
  data++, size--;
  std::vector<engine::RenderVertex> vertices(size / sizeof(engine::RenderVertex));
  if (!vertices.empty()) memcpy(vertices.data(), data, vertices.size() * sizeof(engine::RenderVertex));
  std::vector<uint32_t> indices;
  for (uint32_t i = 0; i < vertices.size(); ++i) indices.push_back(i);
  backend.beginFrame(1, 2, 3);
  backend.drawTriangles(textured ? texture.get() : nullptr, vertices, indices);
  backend.endFrame();
  engine::logClearJournal();
  return 0;
}
