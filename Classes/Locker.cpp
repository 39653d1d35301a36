/*
 * Makes a sprite that reports a touch on itself through touchCallback. Creation loads the image
 * first and registers the touch listener only if that succeeds; the destructor unregisters it.
 */
#include "Locker.h"

#include <new>

#include "engine/base/JsonWriter.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Touch.h"
#include "engine/scene/TouchListener.h"

Locker* Locker::create(std::string path) {
  return engine::autoreleasedIfInitialised(new (std::nothrow) Locker(),
                                           [&](Locker& lock) { return lock.init(std::move(path)); });
}

Locker::~Locker() {
  // Null when the image failed to load, as init then stops before making the listener. Otherwise
  // it must go here, because its lambdas hold a bare `this`.
  if (touchListener) engine::EventDispatcher::instance().removeTouchListener(touchListener.get());
}

bool Locker::init(std::string path) {
  if (!initWithFile(path)) return false;
  initParamerts();
  return true;
}

void Locker::initParamerts() {
  touchListener = engine::TouchListener::create();
  // A touch that touchBegin accepts is kept from the listeners after this one.
  touchListener->setSwallowTouches(true);
  touchListener->onBegan = [this](engine::Touch* touch, engine::TouchEvent* event) { return touchBegin(touch, event); };
  touchListener->onMoved = [this](engine::Touch* touch, engine::TouchEvent* event) { touchMoved(touch, event); };
  touchListener->onEnded = [this](engine::Touch* touch, engine::TouchEvent* event) { touchEnd(touch, event); };
  engine::EventDispatcher::instance().addTouchListener(touchListener.get(), this);
}

bool Locker::touchBegin(engine::Touch* touch, engine::TouchEvent*) {
  // Drawn at no size (its gate still at scale 0, or itself shrunk away) it cannot be touched.
  if (!hitTest(touch->location())) return false;
  // Fires as the finger goes down, not on release; without a callback the touch is still claimed.
  if (touchCallback) touchCallback(this);
  return true;
}

void Locker::touchMoved(engine::Touch*, engine::TouchEvent*) {}

void Locker::touchEnd(engine::Touch*, engine::TouchEvent*) {}

void Locker::writeStateFields(engine::JsonWriter& writer) const {
  Sprite::writeStateFields(writer);
  writer.Key("number");
  writer.Int(number);
}
