/*
 * Prepares a full-screen layer in a fixed order and handles the back key and scene changes for its
 * subclasses. Subclasses fill in two hooks: doInit(), which runs once the backdrop is in place,
 * and backKeyPressed(), which runs after the effects are silenced.
 */
#include "AbstractGameLayer.h"

#include "engine/app/Engine.h"
#include "engine/app/SceneManager.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/JsonWriter.h"
#include "engine/base/Log.h"
#include "engine/scene/SlideInTransition.h"
#include "engine/scene/Sprite.h"

bool AbstractGameLayer::init() {
  if (!Layer::init()) return false;
  visibleSize = engine::SceneManager::instance().visibleSize();

  engine::Sprite* backdrop = engine::Sprite::create();
  if (backdrop == nullptr) return false;
  backdrop->setColor(engine::Color3B::white());
  backdrop->setTextureRect(engine::Rect(0, 0, visibleSize.width, visibleSize.height));
  // Half the size on each axis: a 1280 by 768 view puts it at (640, 384).
  backdrop->setPosition(visibleSize.width * 0.5f, visibleSize.height * 0.5f);
  addChild(backdrop, 0);

  setKeyEnabled(true);
  // doInit() returns nothing, so a subclass that fails to build a part must cope itself; init()
  // still succeeds.
  doInit();
  return true;
}

void AbstractGameLayer::onKeyReleased(int keyCode) {
  if (keyCode != engine::kKeyBack) return;
  stopAllSounds();
  backKeyPressed();
}

void AbstractGameLayer::openScene(engine::Scene* next, SceneTransitionDirection direction) {
  // A cast can put any int in the enum; unchecked, a 2 would pass as FromLeft below.
  const bool legal = direction == SceneTransitionDirection::FromRight || direction == SceneTransitionDirection::FromLeft;
  if (!ENGINE_CHECK(legal, "Illegal scene transition direction: %d", static_cast<int>(direction))) return;
  engine::SlideFrom from =
      direction == SceneTransitionDirection::FromRight ? engine::SlideFrom::Right : engine::SlideFrom::Left;
  engine::SlideInTransition* transition = engine::SlideInTransition::create(kTransitionSeconds, next, from);
  if (transition == nullptr) {
    ENGINE_LOGE("AbstractGameLayer", "openScene: no scene to open");
    return;
  }
  engine::SceneManager::instance().replaceScene(transition);
}

void AbstractGameLayer::stopAllSounds() { engine::AudioEngine::instance().stopAllEffects(); }

void AbstractGameLayer::writeStateFields(engine::JsonWriter& writer) const {
  Layer::writeStateFields(writer);
  writer.Key("visibleSize");
  writer.StartArray();
  writer.Double(visibleSize.width);
  writer.Double(visibleSize.height);
  writer.EndArray();
}
