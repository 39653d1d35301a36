#include "engine/scene/Scene.h"

#include <new>

#include "engine/app/SceneManager.h"

namespace engine {

Scene* Scene::create() {
  auto* scene = new (std::nothrow) Scene();
  if (scene && scene->init()) {
    scene->autorelease();
    return scene;
  }
  delete scene;
  return nullptr;
}

bool Scene::init() {
  if (!Node::init()) return false;
  setIgnoresAnchorForPosition(true);
  setAnchorPoint({0.5f, 0.5f});
  setContentSize(SceneManager::instance().visibleSize());
  return true;
}

}  // namespace engine
