#pragma once
// One numbered dot of a picture: a blue disc with its number, purple once reached. The page
// marks it; a finger coming down on it pulses it and speaks its number (the touch goes on to
// the page as well). Main thread only.
#include "engine/math/Rect.h"
#include "engine/scene/Node.h"

namespace engine {
class Touch;
class TouchEvent;
}  // namespace engine

class TrazelPoint : public engine::Node {
 public:
  static constexpr int kBlueDiscTag = 1000;
  static constexpr float kFlashInterval = 3.0f;
  static constexpr unsigned kFlashRepeats = 1000;
  // The dot's disc and its number's font.
  static constexpr const char* kDiscImage = "dot_blue.png";
  static constexpr const char* kFont = "fonts/roboto_white_36/font.fnt";

  // A dot centred at (x, y) in its page's coordinates. Autoreleased; null when its pictures or
  // font cannot be loaded.
  static TrazelPoint* create(float x, float y, int number);
  bool initWithStartPoint(float x, float y, int number);

  bool isCheck() const { return marked; }
  // Marks the dot: a click, the purple disc, and no more pulsing. Marking is for good.
  void setCheck();
  int getNumber() const { return number; }

  // The reach of the dot for the page's tracing: origin at the dot's centre, its content size.
  engine::Rect getRectOfNumber() const;

  // Starts a burst of pulses every 3 s (the first 3 s from now), for 1000 bursts at most.
  void flashColors();
  void unscheduleFlashPoint();
  bool isFlashing() const;
  // The scheduled callback; the elapsed time is not used.
  void scheduleFlashPoint(float elapsed);

  // Speaks the number from the current language's number folder.
  void playNumberSound();

  // Pulses and speaks when the touch lands on the dot; never claims the touch.
  bool onTouchBegin(engine::Touch* touch, engine::TouchEvent* event);

 protected:
  TrazelPoint() = default;
  void writeStateFields(engine::JsonWriter& writer) const override;

 private:
  bool addColorPointsToScreen();
  bool addNumberToScreen();
  void createEventListhener();
  // One burst: three swells of 1.3 and back, 2.1 s; skipped while any action runs.
  void changeFlashColors();
  engine::Vec2 contentCentre() const;

  bool marked = false;
  int number = 0;
};
