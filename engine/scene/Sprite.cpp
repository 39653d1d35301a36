/*
 * Draws a single quad showing part of a texture, or a plain coloured one without a texture. Both
 * create() functions end in initWithTexture(), which starts with the whole texture;
 * setTextureRect() can then choose another part and resizes the node to match. draw() converts
 * that rectangle from points to fractions of the texture.
 */
#include "engine/base/JsonWriter.h"
#include "engine/scene/Sprite.h"

#include <new>

#include "engine/files/FileSystem.h"
#include "engine/scene/RenderQueue.h"
#include "engine/textures/Texture.h"
#include "engine/textures/TextureCache.h"

namespace engine {

Sprite* Sprite::create() {
  return autoreleasedIfInitialised(new (std::nothrow) Sprite(),
                                   [&](Sprite& sprite) { return sprite.init(); });
}

Sprite* Sprite::create(const std::string& name) {
  return autoreleasedIfInitialised(new (std::nothrow) Sprite(),
                                   [&](Sprite& sprite) { return sprite.initWithFile(name); });
}

Sprite::Sprite() = default;

Sprite::~Sprite() = default;

bool Sprite::init() { return initWithTexture(nullptr); }

bool Sprite::initWithFile(const std::string& name) {
  Texture* texture = TextureCache::instance().load(name);
  if (!texture) return false;  // the cache logged which file
  return initWithTexture(texture);
}

bool Sprite::initWithTexture(Texture* texture) {
  if (!Node::init()) return false;
  setAnchorPoint({0.5f, 0.5f});
  texture_ = texture;
  Size size = texture_ ? texture_->sizeInPoints() : Size();
  setTextureRect(Rect(0, 0, size.width, size.height));
  return true;
}

void Sprite::setTextureRect(const Rect& rect) {
  textureRect_ = rect;
  setContentSize(rect.size);
}

void Sprite::draw(RenderQueue& queue) {
  Size size = contentSize();
  Rect uv(0, 0, 1, 1);
  if (texture_) {
    Size points = texture_->sizeInPoints();
    // A texture without area would mean dividing by zero; uv then stays at the full 0-1 range.
    if (points.width > 0 && points.height > 0) {
      // A 32 x 32 rectangle at (64, 0) in a 128 x 64 point texture becomes origin (0.5, 0) and
      // size (0.25, 0.5).
      uv = Rect(textureRect_.origin.x / points.width, textureRect_.origin.y / points.height,
                textureRect_.size.width / points.width, textureRect_.size.height / points.height);
    }
  }
  // The quad takes its size from the content size but its picture from textureRect_, so changing
  // only the content size stretches the picture.
  queue.addQuad(texture_.get(), Rect(0, 0, size.width, size.height), uv, Color4B(color(), 255));
}

std::string Sprite::stateTextureName() const {
  return texture_ ? FileSystem::instance().assetName(texture_->path()) : std::string();
}

void Sprite::writeStateFields(JsonWriter& writer) const { writeColorField(writer, color()); }

}  // namespace engine
