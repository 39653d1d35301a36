/*
 * Shows one of two child sprites according to the pressed state and calls a stored callback when
 * activated. It does not listen for touches: Menu calls setPressed as the touch moves and activate
 * when it ends over the button.
 */
#include "engine/base/JsonWriter.h"
#include "engine/scene/ImageButton.h"

#include <new>

#include "engine/base/Ref.h"
#include "engine/scene/Sprite.h"

namespace engine {

ImageButton* ImageButton::create(const std::string& normalImage, const std::string& pressedImage, Callback callback) {
  return autoreleasedIfInitialised(new (std::nothrow) ImageButton(),
                                   [&](ImageButton& item) { return item.initWithImages(normalImage, pressedImage, std::move(callback)); });
}

bool ImageButton::initWithImages(const std::string& normalImage, const std::string& pressedImage, Callback callback) {
  if (!Node::init()) return false;
  normal_ = Sprite::create(normalImage);
  if (!normal_) return false;
  if (!pressedImage.empty()) {
    pressedSprite_ = Sprite::create(pressedImage);
    if (!pressedSprite_) return false;
  }
  setAnchorPoint({0.5f, 0.5f});
  // The normal picture alone sets the size, so the button keeps its size while a larger or smaller
  // pressed picture shows.
  Size size = normal_->contentSize();
  setContentSize(size);
  normal_->setAnchorPoint({0, 0});
  addChild(normal_);
  if (pressedSprite_) {
    pressedSprite_->setAnchorPoint({0, 0});
    pressedSprite_->setVisible(false);
    addChild(pressedSprite_);
  }
  callback_ = std::move(callback);
  return true;
}

void ImageButton::setPressed(bool pressed) {
  pressed_ = pressed;
  // Without a pressed picture only the flag changes, as hiding the normal one would leave nothing
  // to see.
  if (!pressedSprite_) return;
  normal_->setVisible(!pressed);
  pressedSprite_->setVisible(pressed);
}

void ImageButton::activate() {
  if (!callback_) return;
  Callback callback = callback_;  // the callback may replace itself or remove this item
  // The reference lasts until the callback has returned, so the sender it receives stays valid
  // throughout.
  Ref<ImageButton> keepAlive(this);
  callback(this);
}

void ImageButton::writeStateFields(JsonWriter& writer) const {
  writer.Key("pressed");
  writer.Bool(pressed_);
}

}  // namespace engine
