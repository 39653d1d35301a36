#pragma once
// The parental gate: a white panel with five identical locks in a row and a sentence, in the
// current language, naming two of them by their place. Touching both named locks, in either
// order, calls successCallback and shrinks the gate away; a lock that is not named, or a touch
// outside the panel, shrinks it away without calling anything. While it is up the gate claims
// and swallows every touch that reaches it, so nothing under it reacts. Main thread only.
//
// Use: createWithPosition(centre), set successCallback, add the gate above everything else on
// the layer it covers. It removes itself from its parent 0.4 s after it is answered. The locks
// and labels are its children; the lists of locks retain them too, so a lock that has shrunk
// away can still be told apart.
#include <functional>
#include <string>

#include "Locker.h"
#include "engine/base/RefVector.h"
#include "engine/math/Size.h"
#include "engine/math/Vec2.h"
#include "engine/scene/ColorLayer.h"

class LocalizationManager;

namespace engine {
class Node;
class SystemLabel;
class Touch;
class TouchEvent;
}  // namespace engine

class ParentalControlLayer : public engine::ColorLayer {
 public:
  static constexpr int kLockerCount = 5;
  static constexpr float kAnimationSeconds = 0.2f;
  static constexpr const char* kLockerImage = "parantelGate/locker.png";
  static constexpr const char* kFontName = "Calibry";
  static constexpr float kFontSize = 120;

  // A gate centred at `point` in its future parent's coordinates, at scale 0 with its 0.2 s
  // opening queued. Autoreleased and not added anywhere; null when it cannot be built.
  static ParentalControlLayer* createWithPosition(engine::Vec2 point);
  bool initWithPosition(engine::Vec2 point);
  // Size, position, centred anchor, the opening growth and the panel's touch listener.
  void initLayerParametrs(engine::Vec2 point);
  // The five locks and the two named ones, then the labels.
  void createInterface();
  void createLabels();
  // The number word for the lock's place ("parental_gate_locker_one" for place 0, ...).
  std::string getCurrentNumberNameWithLocker(Locker* locker);

  // The locks' touch callback. A named lock counts once; the second one completes the answer.
  // Any other lock closes the gate. Once the gate is closing, locks change nothing.
  void checkLocker(Locker* locker);
  void createTouchEvent();
  // Closes the gate when the touch lies outside the panel; claims every touch.
  bool touchBegin(engine::Touch* touch, engine::TouchEvent* event);
  void touchMoved(engine::Touch* touch, engine::TouchEvent* event);
  void touchEnd(engine::Touch* touch, engine::TouchEvent* event);
  // Shrinks `node` to nothing in 0.2 s and removes it from its parent 0.4 s from now.
  void removeAnimation(engine::Node* node);

  const engine::RefVector<Locker>& getLockers() const { return lockers; }
  const engine::RefVector<Locker>& getSelectedLockers() const { return selectedLockers; }
  int getCorrectTouchCount() const { return correctTouchCount; }
  bool isClosing() const { return closing; }
  engine::SystemLabel* getTitleLabel() const { return titleLabel; }
  engine::SystemLabel* getQuestionLabel() const { return questionLabel; }

  // Called once, when both named locks have been touched; may be left empty.
  std::function<void()> successCallback;

 protected:
  ParentalControlLayer() = default;
  ~ParentalControlLayer() override = default;
  void writeStateFields(engine::JsonWriter& writer) const override;

 private:
  engine::SystemLabel* createLabel(const std::string& text, float y);

  int correctTouchCount = 0;
  engine::Size visibleSize;
  engine::Size layerSize;
  engine::RefVector<Locker> lockers;
  engine::RefVector<Locker> selectedLockers;
  engine::RefVector<Locker> touchedLockers;  // the named locks already counted
  LocalizationManager* localizationManager = nullptr;  // only while the gate builds itself
  engine::SystemLabel* titleLabel = nullptr;
  engine::SystemLabel* questionLabel = nullptr;
  bool closing = false;
};
