#pragma once
// A menu item drawn with a picture, showing its pressed picture while a touch is down on it.
// Anchor (0.5, 0.5); content size = the normal picture's size. Lives in a Menu, which
// delivers the touches.
#include <functional>
#include <string>

#include "engine/scene/Node.h"

namespace engine {

class Sprite;

class ImageButton : public Node {
 public:
  // Receives the item itself.
  using Callback = std::function<void(RefCounted* sender)>;

  // `pressedImage` may be empty (the normal picture then shows throughout). Null (one log
  // line) when a picture cannot be loaded.
  static ImageButton* create(const std::string& normalImage, const std::string& pressedImage, Callback callback);
  bool initWithImages(const std::string& normalImage, const std::string& pressedImage, Callback callback);

  void setCallback(Callback callback) { callback_ = std::move(callback); }
  // Shows the pressed picture while true.
  void setPressed(bool pressed);
  bool isPressed() const { return pressed_; }
  // Calls the callback with this item.
  void activate();

  Sprite* normalSprite() const { return normal_; }
  Sprite* pressedSprite() const { return pressedSprite_; }

 protected:
  ImageButton() = default;
  void writeStateFields(JsonWriter& writer) const override;

 private:
  Callback callback_;
  Sprite* normal_ = nullptr;          // child
  Sprite* pressedSprite_ = nullptr;  // child, or null
  bool pressed_ = false;
};

}  // namespace engine
