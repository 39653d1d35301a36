/*
 * Builds a panel of numbered locks, draws two of them at random, words the question from their
 * places and judges the touches that follow. Touches reach it by two paths: a lock reports itself
 * to checkLocker, while a touch no lock has claimed comes to the panel's own listener. Both paths
 * end in removeAnimation, which shrinks a single lock or the whole gate. The closing flag is
 * shared by them, so the gate is answered or dismissed once.
 */
#include "ParentalControlLayer.h"

#include <cstdlib>
#include <new>
#include <vector>

#include "LocalizationManager.h"
#include "Locker.h"
#include "engine/app/SceneManager.h"
#include "engine/base/JsonWriter.h"
#include "engine/scene/CallbackAction.h"
#include "engine/scene/Delay.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/ScaleTo.h"
#include "engine/scene/Sequence.h"
#include "engine/scene/SystemLabel.h"
#include "engine/scene/Touch.h"
#include "engine/scene/TouchListener.h"

namespace {

// Indexed by a lock's number, so the order here must follow the row from left to right.
constexpr const char* kNumberWordKeys[ParentalControlLayer::kLockerCount] = {
    "parental_gate_locker_one", "parental_gate_locker_two", "parental_gate_locker_three",
    "parental_gate_locker_four", "parental_gate_locker_five"};

}  // namespace

ParentalControlLayer* ParentalControlLayer::createWithPosition(engine::Vec2 point) {
  return engine::autoreleasedIfInitialised(new (std::nothrow) ParentalControlLayer(),
                                           [&](ParentalControlLayer& gate) { return gate.initWithPosition(point); });
}

// The order matters: scale 0 comes before the growth to 1 is queued, and the panel's size must be
// set before the locks and labels are placed by fractions of it.
bool ParentalControlLayer::initWithPosition(engine::Vec2 point) {
  if (!initWithColor(engine::Color4B(255, 255, 255, 255))) return false;
  setScale(0);
  initLayerParametrs(point);
  createInterface();
  localizationManager = nullptr;  // valid only until the next language change
  correctTouchCount = 0;
  return true;
}

void ParentalControlLayer::initLayerParametrs(engine::Vec2 point) {
  visibleSize = engine::SceneManager::instance().visibleSize();
  // A visible area of 1000 by 500 gives a panel of 700 by 300.
  layerSize = engine::Size(static_cast<float>(0.7 * visibleSize.width), static_cast<float>(0.6 * visibleSize.height));
  localizationManager = LocalizationManager::getInstanse();
  runAction(engine::ScaleTo::create(kAnimationSeconds, 1.0f));
  setPosition(point);
  setContentSize(layerSize);
  // Without this a layer is placed by its lower-left corner; with the centred anchor, `point`
  // becomes the panel's middle, which the growth also spreads from.
  setIgnoresAnchorForPosition(false);
  setAnchorPoint({0.5f, 0.5f});
  createTouchEvent();
}

void ParentalControlLayer::createInterface() {
  for (int i = 0; i < kLockerCount; ++i) {
    Locker* locker = Locker::create(kLockerImage);
    if (locker == nullptr) continue;  // the texture cache logged the file
    // The number comes from the loop, not from the list's length, so a lock keeps its true place
    // even when an earlier one was skipped.
    locker->setNumber(i);
    // On a panel 700 wide the locks stand at 70, 210, 350, 490 and 630.
    locker->setPosition(static_cast<float>(layerSize.width * (0.1 + 0.2 * i)),
                        static_cast<float>(layerSize.height * 0.3));
    locker->setScale(0.5f);
    locker->setTouchCallback([this](Locker* touched) { checkLocker(touched); });
    addChild(locker);
    lockers.pushBack(locker);
  }
  // The draw below repeats until it holds two different locks, so with fewer than two it would
  // never end.
  if (lockers.size() >= 2) {
    while (selectedLockers.size() < 2) {
      Locker* pick = lockers[arc4random() % lockers.size()];
      if (!selectedLockers.empty() && pick == selectedLockers.front()) continue;
      selectedLockers.pushBack(pick);
    }
  }
  createLabels();
}

void ParentalControlLayer::createLabels() {
  LocalizationManager* strings = localizationManager ? localizationManager : LocalizationManager::getInstanse();
  const std::string title = strings->getStringForKey("parental_gate_title");
  std::string question = strings->getStringForKey("parental_gate_question_push");
  // The words follow the order of the draw, so place 3 may be named before place 0. The pieces are
  // joined as they are; any spaces must come from the string table.
  if (selectedLockers.size() == 2) {
    question += getCurrentNumberNameWithLocker(selectedLockers[0]);
    question += strings->getStringForKey("parental_gate_question_and");
    question += getCurrentNumberNameWithLocker(selectedLockers[1]);
  }
  question += strings->getStringForKey("parental_gate_question_locker");
  titleLabel = createLabel(title, static_cast<float>(0.9 * layerSize.height));
  questionLabel = createLabel(question, static_cast<float>(0.6 * layerSize.height));
}

engine::SystemLabel* ParentalControlLayer::createLabel(const std::string& text, float y) {
  engine::SystemLabel* label = engine::SystemLabel::create(text, kFontName, kFontSize);
  if (label == nullptr) return nullptr;  // the label logged the font
  const double width = label->contentSize().width;
  // An empty text has no width to fit; it stays at its own (empty) size.
  if (width > 0) label->setScale(static_cast<float>(0.7 * layerSize.width / width));
  label->setColor(engine::Color3B(0, 0, 0));
  label->setPosition(static_cast<float>(0.5 * layerSize.width), y);
  addChild(label);
  return label;
}

std::string ParentalControlLayer::getCurrentNumberNameWithLocker(Locker* locker) {
  LocalizationManager* strings = localizationManager ? localizationManager : LocalizationManager::getInstanse();
  std::vector<std::string> words;
  for (const char* key : kNumberWordKeys) words.push_back(strings->getStringForKey(key));
  const int place = locker->getNumber();
  // A lock numbered outside the table yields an empty word instead of a read past its end.
  if (place < 0 || place >= static_cast<int>(words.size())) return {};
  return words[static_cast<size_t>(place)];
}

void ParentalControlLayer::checkLocker(Locker* locker) {
  // A lock on its way out still takes touches for 0.4 s; counting it again, or answering a
  // gate that is already closing, would let a single lock or a wrong answer through.
  if (closing || touchedLockers.contains(locker)) return;
  if (selectedLockers.contains(locker)) {
    touchedLockers.pushBack(locker);
    ++correctTouchCount;
    if (correctTouchCount == static_cast<int>(selectedLockers.size())) {
      // The callback runs before the gate starts to close, while the panel is still in its parent.
      if (successCallback) successCallback();
      removeAnimation(this);
    }
  } else {
    removeAnimation(this);
  }
  // Reached for right and wrong locks alike, so the touched lock shrinks in either case, even when
  // the gate has just begun to close.
  removeAnimation(locker);
}

void ParentalControlLayer::createTouchEvent() {
  engine::TouchListener* listener = engine::TouchListener::create();
  listener->setSwallowTouches(true);
  listener->onBegan = [this](engine::Touch* touch, engine::TouchEvent* event) { return touchBegin(touch, event); };
  listener->onMoved = [this](engine::Touch* touch, engine::TouchEvent* event) { touchMoved(touch, event); };
  listener->onEnded = [this](engine::Touch* touch, engine::TouchEvent* event) { touchEnd(touch, event); };
  engine::EventDispatcher::instance().addTouchListener(listener, this);
}

bool ParentalControlLayer::touchBegin(engine::Touch* touch, engine::TouchEvent*) {
  // A closing gate, or one not added to a parent, still claims the touch but does nothing with it.
  if (closing || parent() == nullptr) return true;
  // Measured against the panel's full extent: while the gate is still growing (from scale 0) a
  // touch where the panel will stand is a touch on the panel.
  if (!hitTest(touch->location(), HitBox::Unscaled)) removeAnimation(this);
  return true;
}

void ParentalControlLayer::touchMoved(engine::Touch*, engine::TouchEvent*) {}

void ParentalControlLayer::touchEnd(engine::Touch*, engine::TouchEvent*) {}

void ParentalControlLayer::removeAnimation(engine::Node* node) {
  if (node == this) {
    // A second request must not restart the shrink: one made 0.3 s after the first would put off
    // the removal from 0.4 s to 0.7 s. The flag guards only the gate, so a lock can still be
    // shrunk after it is set.
    if (closing) return;
    closing = true;
  }
  node->stopAllActions();  // the opening growth must not fight the shrink
  node->runAction(engine::ScaleTo::create(kAnimationSeconds, 0));
  node->runAction(engine::Sequence::create({engine::ScaleTo::create(kAnimationSeconds, 0),
                                            engine::Delay::create(kAnimationSeconds),
                                            engine::CallbackAction::create([node] { node->removeFromParent(); })}));
}

void ParentalControlLayer::writeStateFields(engine::JsonWriter& writer) const {
  ColorLayer::writeStateFields(writer);
  writer.Key("correctTouchCount");
  writer.Int(correctTouchCount);
  writer.Key("selectedLockers");
  writer.StartArray();
  // Writes places rather than the locks themselves, in the order drawn, for example 3 then 0.
  for (const Locker* locker : selectedLockers) writer.Int(locker->getNumber());
  writer.EndArray();
  writer.Key("closing");
  writer.Bool(closing);
}
