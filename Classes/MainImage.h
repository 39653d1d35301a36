#pragma once
// The finished colour picture of a slide. Hidden until the page reveals it; once given its
// listener, each tap that begins and ends on it speaks the picture's name and pulses it.
// Main thread only.
#include <string>

#include "engine/scene/Sprite.h"

namespace engine {
class Touch;
class TouchEvent;
}  // namespace engine

class MainImage : public engine::Sprite {
 public:
  // `soundName` is bare (no folder, no extension) and may be empty. Autoreleased; null when
  // the picture cannot be loaded.
  static MainImage* createWithFileName(std::string fileName, std::string soundName);
  bool initWithFileName(std::string fileName, std::string soundName);

  // Makes the picture answer taps; called once, when it is revealed.
  void createEventListener();
  bool hasEventListener() const { return listening; }
  // Speaks the name from the current language's name folder; nothing for an empty name.
  void playObjectSoundWithName();
  const std::string& getSoundName() const { return soundName; }

  // Claims a touch that begins on the picture's rectangle (transparent margins and edges count).
  virtual bool onTouchBegin(engine::Touch* touch, engine::TouchEvent* event);
  // Speaks and pulses when the touch ends on the rectangle and no action is running.
  virtual void onTouchEnded(engine::Touch* touch, engine::TouchEvent* event);

 protected:
  MainImage() = default;
  void writeStateFields(engine::JsonWriter& writer) const override;

 private:
  bool isOnPicture(const engine::Touch* touch) const;

  std::string soundName;
  bool listening = false;
};
