/*
 * Sets up a root node with a centred anchor; init copies the visible size, so display metrics must
 * be ready before creation.
 */
#include "engine/render/DisplayMetrics.h"
#include "engine/scene/Scene.h"

#include <new>


namespace engine {

Scene* Scene::create() {
  return autoreleasedIfInitialised(new (std::nothrow) Scene(), [&](Scene& scene) { return scene.init(); });
}

bool Scene::init() {
  if (!Node::init()) return false;
  setIgnoresAnchorForPosition(true);
  setAnchorPoint({0.5f, 0.5f});
  setContentSize(DisplayMetrics::current().visibleSize);
  return true;
}

}  // namespace engine
