#pragma once
// One finger on the screen, from touch-down to lift. Locations are in points in the scene's
// space (origin bottom left, y up). The event dispatcher owns the live touch; keep a pointer
// only until its ended or cancelled event (or retain it).
#include "engine/base/RefCounted.h"
#include "engine/math/Vec2.h"

namespace engine {

class Touch : public RefCounted {
 public:
  static Touch* create(int id, Vec2 location);  // autoreleased

  int id() const { return id_; }
  Vec2 location() const { return location_; }
  Vec2 previousLocation() const { return previous_; }
  Vec2 startLocation() const { return start_; }

  // Dispatcher use: a new location; the current one becomes the previous one.
  void moveTo(Vec2 location) {
    previous_ = location_;
    location_ = location;
  }

 private:
  Touch(int id, Vec2 location) : id_(id), location_(location), previous_(location), start_(location) {}

  int id_;
  Vec2 location_;
  Vec2 previous_;
  Vec2 start_;
};

}  // namespace engine
