/*
 * Loads a picture with an optional spoken name and, once listening is switched on, answers taps on
 * it with sound and a pulse. Construction only loads the image and keeps the name;
 * createEventListener must follow before a touch has any effect. From then on a touch passes the
 * rectangle test at its start and again at its end, and the end handler plays the name and starts
 * the animation.
 */
#include "MainImage.h"

#include <new>

#include "AnimationsManager.h"
#include "LocalizationManager.h"
#include "Utils.h"
#include "engine/base/JsonWriter.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Touch.h"
#include "engine/scene/TouchListener.h"

MainImage* MainImage::createWithFileName(std::string fileName, std::string soundName) {
  return engine::autoreleasedIfInitialised(new (std::nothrow) MainImage(),
                                           [&](MainImage& image) { return image.initWithFileName(std::move(fileName), std::move(soundName)); });
}

bool MainImage::initWithFileName(std::string fileName, std::string name) {
  if (!initWithFile(fileName)) return false;
  soundName = std::move(name);
  return true;
}

void MainImage::createEventListener() {
  engine::TouchListener* listener = engine::TouchListener::create();
  // A touch claimed here still travels on to the listeners below.
  listener->setSwallowTouches(false);
  listener->onBegan = [this](engine::Touch* touch, engine::TouchEvent* event) { return onTouchBegin(touch, event); };
  listener->onEnded = [this](engine::Touch* touch, engine::TouchEvent* event) { onTouchEnded(touch, event); };
  engine::EventDispatcher::instance().addTouchListener(listener, this);
  listening = true;
}

bool MainImage::isOnPicture(const engine::Touch* touch) const { return hitTest(touch->location()); }

bool MainImage::onTouchBegin(engine::Touch* touch, engine::TouchEvent* event) {
  static_cast<void>(event);
  return isOnPicture(touch);
}

void MainImage::onTouchEnded(engine::Touch* touch, engine::TouchEvent* event) {
  // Any action running on the picture blocks the tap, not just the pulse.
  static_cast<void>(event);
  // A tap during the pulse is ignored, so taps cannot stack pulses or cut the name short.
  if (!isOnPicture(touch) || numberOfRunningActions() > 0) return;
  playObjectSoundWithName();
  AnimationsManager::onePulseAnimations(this);
}

void MainImage::playObjectSoundWithName() {
  // Pictures without a name of their own (the ladle, the trumpet, the whale's second deal)
  // say nothing rather than ask for "<folder>.mp3".
  if (soundName.empty()) return;
  // The folder is looked up at each call, so a language change applies from the next tap. It is
  // joined to the name with nothing between, so the stored string must end in its own separator.
  std::string folder = LocalizationManager::getInstanse()->getStringForKey("game_resourses_sound_path");
  Utils::playSound(folder + soundName + ".mp3");
}

void MainImage::writeStateFields(engine::JsonWriter& writer) const {
  Sprite::writeStateFields(writer);
  writer.Key("soundName");
  writer.String(soundName.c_str(), soundName.size());
  writer.Key("tappable");
  writer.Bool(listening);
}
