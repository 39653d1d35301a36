#pragma once
// One lock tile of the parental gate: a picture that reports a touch landing on it. It claims
// and swallows such a touch, so what lies under it (the gate's panel) never sees it; other
// touches go on. Main thread only.
#include <functional>
#include <string>

#include "engine/base/Ref.h"
#include "engine/scene/Sprite.h"

namespace engine {
class Touch;
class TouchEvent;
class TouchListener;
}  // namespace engine

class Locker : public engine::Sprite {
 public:
  // Receives the lock itself.
  using TouchCallback = std::function<void(Locker*)>;

  // A lock showing the picture at `path`, its touch listener registered. Autoreleased; null
  // when the picture cannot be loaded.
  static Locker* create(std::string path);
  using engine::Sprite::init;
  bool init(std::string path);
  // Makes and registers the lock's touch listener.
  void initParamerts();

  // The lock's place in the row, 0 to 4 from the left.
  virtual int getNumber() const { return number; }
  virtual void setNumber(int value) { number = value; }

  // Calls touchCallback and claims the touch when it lands on the picture (its unscaled
  // rectangle, in the lock's own coordinates); otherwise leaves it to the nodes below.
  virtual bool touchBegin(engine::Touch* touch, engine::TouchEvent* event);
  virtual void touchMoved(engine::Touch* touch, engine::TouchEvent* event);
  virtual void touchEnd(engine::Touch* touch, engine::TouchEvent* event);

  void setTouchCallback(TouchCallback callback) { touchCallback = std::move(callback); }

 protected:
  Locker() = default;
  ~Locker() override;
  void writeStateFields(engine::JsonWriter& writer) const override;

 private:
  int number = 0;
  TouchCallback touchCallback;
  engine::Ref<engine::TouchListener> touchListener;
};
