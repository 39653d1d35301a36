/*
 * Turns touches into presses and activations of the image buttons among a layer's children. One
 * touch listener, made in init, drives it: a new touch is claimed when it finds an item, moves
 * reselect, and the end activates the item still under the finger. selected_ is the state these
 * callbacks share, and select() is where it changes, so the pressed look stays in step with it.
 */
#include "engine/scene/Menu.h"

#include <new>

#include "engine/scene/EventDispatcher.h"
#include "engine/scene/ImageButton.h"
#include "engine/scene/Touch.h"
#include "engine/scene/TouchListener.h"

namespace engine {

Menu* Menu::create() {
  return autoreleasedIfInitialised(new (std::nothrow) Menu(), [&](Menu& menu) { return menu.init(); });
}

Menu* Menu::create(std::initializer_list<ImageButton*> items) {
  Menu* menu = create();
  if (!menu) return nullptr;
  for (ImageButton* item : items) {
    if (item) menu->addItem(item);
  }
  return menu;
}

Menu::~Menu() {
  if (listener_) EventDispatcher::instance().removeTouchListener(listener_.get());
}

bool Menu::init() {
  if (!Layer::init()) return false;
  listener_ = TouchListener::create();
  listener_->setSwallowTouches(true);
  listener_->onBegan = [this](Touch* touch, TouchEvent*) {
    if (!takesTouches()) return false;
    // With no item under the touch, selected_ becomes null and the touch is left unclaimed for
    // other listeners.
    select(itemAt(touch));
    return selected_ != nullptr;
  };
  listener_->onMoved = [this](Touch* touch, TouchEvent*) { select(itemAt(touch)); };
  listener_->onEnded = [this](Touch* touch, TouchEvent*) {
    // Holds the item across select(nullptr), which gives up the menu's own reference; the
    // selection is also cleared before activate() runs the item's code.
    Ref<ImageButton> item = selected_;
    if (!item) return;
    select(nullptr);
    if (item->parent() == this && itemAt(touch) == item) item->activate();
  };
  listener_->onCancelled = [this](Touch*, TouchEvent*) { select(nullptr); };
  EventDispatcher::instance().addTouchListener(listener_.get(), this);
  return true;
}

void Menu::cleanup() {
  Layer::cleanup();
  if (listener_ && !listener_->node()) EventDispatcher::instance().addTouchListener(listener_.get(), this);
}

void Menu::addItem(ImageButton* item, int zOrder) { addChild(item, zOrder); }

void Menu::alignItemsHorizontally(float padding) {
  const auto& items = children();
  // With no items, size() - 1 would wrap round to a huge unsigned number.
  if (items.empty()) return;
  float width = padding * static_cast<float>(items.size() - 1);
  for (Node* child : items) width += child->contentSize().width * child->scaleX();
  // Two items 100 wide with padding 20 give width 220, so x starts at -110 and the centres land at
  // -60 and 60.
  float x = -width / 2.0f;
  for (Node* child : items) {
    float w = child->contentSize().width * child->scaleX();
    child->setPosition(x + w / 2.0f, 0);
    x += w + padding;
  }
}

void Menu::select(ImageButton* item) {
  if (item == selected_) return;
  if (selected_) selected_->setPressed(false);
  selected_ = item;
  if (selected_) selected_->setPressed(true);
}

bool Menu::takesTouches() const {
  if (!enabled_) return false;
  for (const Node* node = this; node; node = node->parent()) {
    if (!node->isVisible()) return false;
  }
  return true;
}

ImageButton* Menu::itemAt(const Touch* touch) const {
  // Topmost first: the item drawn last wins where items overlap.
  const auto& items = children();
  for (size_t i = items.size(); i-- > 0;) {
    auto* item = dynamic_cast<ImageButton*>(items[i]);
    if (item && item->isVisible() && item->hitTest(touch->location())) return item;
  }
  return nullptr;
}

}  // namespace engine
