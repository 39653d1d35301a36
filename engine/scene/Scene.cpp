#include "engine/scene/Scene.h"

#include <new>

#include "engine/app/SceneManager.h"

namespace engine {

Scene* Scene::create() {
  return autoreleasedIfInitialised(new (std::nothrow) Scene(), [&](Scene& scene) { return scene.init(); });
}

bool Scene::init() {
  if (!Node::init()) return false;
  setIgnoresAnchorForPosition(true);
  setAnchorPoint({0.5f, 0.5f});
  setContentSize(SceneManager::instance().visibleSize());
  return true;
}

}  // namespace engine
