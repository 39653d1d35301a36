/*
 * Sizes a layer to the visible area and switches key events by owning or dropping one listener.
 * keyListener_ doubles as the enabled flag, and the listener's callback captures a raw this, so
 * the destructor has to unregister it.
 */
#include "engine/render/DisplayMetrics.h"
#include "engine/scene/Layer.h"

#include <new>

#include "engine/scene/EventDispatcher.h"
#include "engine/scene/KeyListener.h"

namespace engine {

Layer* Layer::create() {
  return autoreleasedIfInitialised(new (std::nothrow) Layer(), [&](Layer& layer) { return layer.init(); });
}

Layer::Layer() = default;

Layer::~Layer() {
  if (keyListener_) EventDispatcher::instance().removeKeyListener(keyListener_.get());
}

bool Layer::init() {
  if (!Node::init()) return false;
  setIgnoresAnchorForPosition(true);
  setAnchorPoint({0.5f, 0.5f});
  setContentSize(DisplayMetrics::current().visibleSize);
  return true;
}

void Layer::setKeyEnabled(bool enabled) {
  if (enabled == isKeyEnabled()) return;
  if (enabled) {
    keyListener_ = KeyListener::create();
    keyListener_->onReleased = [this](int keyCode, Node*) { onKeyReleased(keyCode); };
    EventDispatcher::instance().addKeyListener(keyListener_.get(), this);
  } else {
    EventDispatcher::instance().removeKeyListener(keyListener_.get());
    keyListener_ = nullptr;
  }
}

void Layer::onKeyReleased(int keyCode) { (void)keyCode; }

void Layer::cleanup() {
  Node::cleanup();
  // Node::cleanup has just dropped this node's listeners. Without adding this one again,
  // isKeyEnabled() would still say true while no key arrived.
  if (keyListener_ && !keyListener_->node()) EventDispatcher::instance().addKeyListener(keyListener_.get(), this);
}

}  // namespace engine
