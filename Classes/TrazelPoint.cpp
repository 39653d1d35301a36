#include "TrazelPoint.h"

#include <new>
#include <utility>

#include "AnimationsManager.h"
#include "LocalizationManager.h"
#include "Utils.h"
#include "engine/base/JsonWriter.h"
#include "engine/base/Log.h"
#include "engine/scene/BitmapLabel.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/ScaleBy.h"
#include "engine/scene/Sequence.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Touch.h"
#include "engine/scene/TouchListener.h"

namespace {

constexpr const char* kFlashKey = "scheduleFlashPoint";
constexpr const char* kMarkedImage = "dot_purple.png";

}  // namespace

TrazelPoint* TrazelPoint::create(float x, float y, int number) {
  return engine::autoreleasedIfInitialised(new (std::nothrow) TrazelPoint(),
                                           [&](TrazelPoint& point) { return point.initWithStartPoint(x, y, number); });
}

bool TrazelPoint::initWithStartPoint(float x, float y, int startNumber) {
  if (!Node::init()) return false;
  marked = false;
  number = startNumber;
  setPosition(x, y);
  // The number must be stored by now because the label prints it, and the disc must come before
  // the label, which is centred in the box the disc sets.
  if (!addColorPointsToScreen() || !addNumberToScreen()) return false;
  setAnchorPoint({0.5f, 0.5f});
  createEventListhener();
  return true;
}

bool TrazelPoint::addColorPointsToScreen() {
  engine::Sprite* disc = engine::Sprite::create(kDiscImage);
  if (disc == nullptr) return false;
  disc->setScale(0.5f);
  // The dot is a little smaller than its picture, which has a soft margin.
  engine::Size picture = disc->contentSize();
  setContentSize({picture.width * 0.6f, picture.height * 0.7f});
  disc->setPosition(contentCentre());
  addChild(disc, 1, kBlueDiscTag);
  return true;
}

bool TrazelPoint::addNumberToScreen() {
  engine::BitmapLabel* label =
      engine::BitmapLabel::create(dotgame::to_string(number), kFont, 0, engine::TextAlignment::Left, {});
  if (label == nullptr) return false;
  label->setVerticalAlignment(engine::VerticalTextAlignment::Center);
  label->setScale(0.8f);
  label->setPosition(contentCentre());
  addChild(label, 2);
  return true;
}

void TrazelPoint::createEventListhener() {
  engine::TouchListener* listener = engine::TouchListener::create();
  listener->setSwallowTouches(false);
  listener->onBegan = [this](engine::Touch* touch, engine::TouchEvent* event) { return onTouchBegin(touch, event); };
  engine::EventDispatcher::instance().addTouchListener(listener, this);
}

// In the dot's own coordinates, for placing children; meaningful only once the content size is
// set.
engine::Vec2 TrazelPoint::contentCentre() const {
  return {contentSize().width * 0.5f, contentSize().height * 0.5f};
}

bool TrazelPoint::onTouchBegin(engine::Touch* touch, engine::TouchEvent* event) {
  static_cast<void>(event);
  // The whole content box, as drawn (a tap pulse leaves it smaller), not the tracing reach.
  if (hitTest(touch->location())) {
    AnimationsManager::onePulseAnimations(this);
    playNumberSound();
  }
  // Never claimed: the page beneath must see the same touch to start or go on tracing.
  return false;
}

void TrazelPoint::setCheck() {
  marked = true;
  Utils::playSound("click_01.mp3");
  removeChildByTag(kBlueDiscTag, true);
  engine::Sprite* purple = engine::Sprite::create(kMarkedImage);
  if (purple != nullptr) {
    purple->setScale(0.5f);
    purple->setPosition(contentCentre());
    addChild(purple, 0);
  } else {
    // Once a run: every dot reached would say the same.
    static bool reported = false;
    if (!std::exchange(reported, true))
      ENGINE_LOGW("TrazelPoint", "%s cannot be shown: a dot the child has reached keeps only its number", kMarkedImage);
  }
  // A burst already under way runs to its end; only later ones are cancelled.
  unscheduleFlashPoint();
}

// A dot at (100, 200) with a 60 by 70 box gives {100, 200, 60, 70}: the caller must read the first
// pair as the centre, not as a corner.
engine::Rect TrazelPoint::getRectOfNumber() const {
  return {position().x, position().y, contentSize().width, contentSize().height};
}

void TrazelPoint::flashColors() {
  schedule([this](float elapsed) { scheduleFlashPoint(elapsed); }, kFlashKey, kFlashInterval, kFlashRepeats,
           kFlashInterval);
}

void TrazelPoint::unscheduleFlashPoint() { unschedule(kFlashKey); }

// Tells whether the timer is set, not whether a burst is moving: after marking it is false even
// while the last burst finishes.
bool TrazelPoint::isFlashing() const { return isScheduled(kFlashKey); }

void TrazelPoint::scheduleFlashPoint(float elapsed) {
  static_cast<void>(elapsed);
  changeFlashColors();
}

void TrazelPoint::changeFlashColors() {
  // A tap pulse still running wins; the next burst comes at the next interval.
  if (numberOfRunningActions() > 0) return;
  auto swell = [] { return engine::ScaleBy::create(0.35f, 1.3f); };
  auto shrink = [] { return engine::ScaleBy::create(0.35f, 1.3f)->reverse(); };
  engine::Sequence* burst = engine::Sequence::create({swell(), shrink(), swell(), shrink(), swell(), shrink()});
  // 30 % bigger over 0.35 s, about a pixel at its edge in 1/20 s: smooth at 20 frames a second,
  // which the page then runs instead of 60.
  burst->setSlow(true);
  runAction(burst);
}

void TrazelPoint::playNumberSound() {
  std::string folder = LocalizationManager::getInstanse()->getStringForKey("game_resourses_sound_number_path");
  // Nothing is put between folder and number, so the localized folder text must bring its own
  // closing slash.
  Utils::playSound(folder + dotgame::to_string(number) + ".mp3");
}

void TrazelPoint::writeStateFields(engine::JsonWriter& writer) const {
  writer.Key("number");
  writer.Int(number);
  writer.Key("marked");
  writer.Bool(marked);
  writer.Key("flashing");
  writer.Bool(isFlashing());
}
