#pragma once
// A layer filled with one colour. The colour's alpha becomes the node's opacity.
#include "engine/math/Color4B.h"
#include "engine/scene/Layer.h"

namespace engine {

class ColorLayer : public Layer {
 public:
  // Window-sized (the visible size in points). Autoreleased; null on failure.
  static ColorLayer* create(Color4B color);
  static ColorLayer* create(Color4B color, float width, float height);
  bool initWithColor(Color4B color);
  bool initWithColor(Color4B color, float width, float height);

  void draw(RenderQueue& queue) override;

 protected:
  ColorLayer() = default;
  void writeStateFields(JsonWriter& writer) const override;
};

}  // namespace engine
