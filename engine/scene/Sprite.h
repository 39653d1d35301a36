#pragma once
// A picture, or without one a plain coloured rectangle. Anchor (0.5, 0.5) by default.
// The content size is the texture rectangle's size in points (a texture's size in points is
// its size in pixels divided by the content scale factor).
#include <string>

#include "engine/base/Ref.h"
#include "engine/scene/Node.h"

namespace engine {

class Texture;

class Sprite : public Node {
 public:
  // No texture: draws its texture rectangle (empty until set) in its colour.
  static Sprite* create();
  // `name` is looked up through the file utilities and loaded through the texture cache.
  // Null (with one log line) when the file is missing or cannot be decoded.
  static Sprite* create(const std::string& name);
  bool init() override;
  bool initWithFile(const std::string& name);
  // Shows all of `texture` (retained); null means no texture.
  bool initWithTexture(Texture* texture);

  // The part of the texture to show, in points from the texture's top-left corner; without a
  // texture just the size to fill. Sets the content size to the rectangle's size.
  void setTextureRect(const Rect& rect);
  const Rect& textureRect() const { return textureRect_; }
  Texture* texture() const { return texture_.get(); }

  void draw(RenderQueue& queue) override;

 protected:
  Sprite();
  ~Sprite() override;
  std::string stateTextureName() const override;
  void writeStateFields(JsonWriter& writer) const override;

 private:
  Ref<Texture> texture_;
  Rect textureRect_;
};

}  // namespace engine
