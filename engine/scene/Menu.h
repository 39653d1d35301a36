#pragma once
// A layer of image buttons that takes the touches landing on them (swallowing those it
// claims): the item under a new touch shows pressed, follows the finger on and off, and is
// activated when the touch ends on it. A menu that is hidden, or under a hidden ancestor,
// takes no touches. Content size = the visible size; anchor (0.5, 0.5); position (0, 0) is
// its lower-left corner. Items are positioned in the menu's space.
#include <initializer_list>

#include "engine/base/Ref.h"
#include "engine/scene/Layer.h"

namespace engine {

class ImageButton;
class Touch;
class TouchListener;

class Menu : public Layer {
 public:
  // Autoreleased; null on failure. Null items are skipped.
  static Menu* create();
  static Menu* create(std::initializer_list<ImageButton*> items);
  bool init() override;

  void addItem(ImageButton* item, int zOrder = 0);
  // Lays the items out in a row centred on the menu's origin, `padding` points apart, each
  // taking its bounding-box width; every item's y becomes 0.
  void alignItemsHorizontally(float padding);

  void setEnabled(bool enabled) { enabled_ = enabled; }
  bool isEnabled() const { return enabled_; }

  // Keeps the menu's own touch listener, so a menu removed and added again still works.
  void cleanup() override;

 protected:
  Menu() = default;
  ~Menu() override;

 private:
  bool takesTouches() const;
  ImageButton* itemAt(const Touch* touch) const;
  void select(ImageButton* item);

  Ref<TouchListener> listener_;
  Ref<ImageButton> selected_;  // while a touch is down on it
  bool enabled_ = true;
};

}  // namespace engine
