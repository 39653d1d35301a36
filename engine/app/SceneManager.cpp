#include "engine/app/SceneManager.h"

#include <cmath>
#include <utility>

#include "engine/base/Log.h"
#include "engine/render/RenderBackend.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SlideInTransition.h"

namespace engine {

SceneManager::SceneManager() = default;
SceneManager::~SceneManager() = default;

void SceneManager::attachDrawingView(RenderBackend* backend) { backend_ = backend; }

bool SceneManager::createDrawingView(const std::string& title) {
  if (!backend_) {
    ENGINE_LOGE("scene", "cannot open a drawing view \"%s\": the host attached no renderer", title.c_str());
    return false;
  }
  title_ = title;
  return true;
}

Size SceneManager::frameSize() const {
  if (!backend_) return {};
  return {static_cast<float>(backend_->frameWidth()), static_cast<float>(backend_->frameHeight())};
}

void SceneManager::setDesignResolution(float width, float height, ResolutionPolicy policy) {
  (void)policy;  // fixed height is the only policy
  if (!ENGINE_CHECK(width > 0 && height > 0, "setDesignResolution: %gx%g is not a size", width, height)) return;
  design_ = {width, height};
}

Size SceneManager::fixedHeightVisibleSize(Size frame, float designHeight) {
  if (frame.height <= 0 || designHeight <= 0) return frame;
  double scale = static_cast<double>(frame.height) / designHeight;
  // Rounded up to a whole point; the tolerance keeps an exact quotient (2048 / 2) from being
  // pushed to the next point by rounding error.
  double width = std::ceil(frame.width / scale - 1e-4);
  return {static_cast<float>(width), designHeight};
}

Size SceneManager::visibleSize() const {
  Size frame = frameSize();
  if (design_.height <= 0) return frame;
  return fixedHeightVisibleSize(frame, design_.height);
}

float SceneManager::pointsToPixels() const {
  Size frame = frameSize();
  if (design_.height <= 0 || frame.height <= 0) return 1;
  return frame.height / design_.height;
}

void SceneManager::setContentScaleFactor(float factor) {
  if (!ENGINE_CHECK(factor > 0, "setContentScaleFactor: %g must be positive", factor)) return;
  contentScale_ = factor;
}

void SceneManager::setFrameInterval(double seconds) {
  if (!ENGINE_CHECK(seconds > 0, "setFrameInterval: %g must be positive", seconds)) return;
  frameInterval_ = seconds;
}

void SceneManager::endProgram() {
  ended_ = true;
  loopRunning_ = false;
}

void SceneManager::runFirstScene(Scene* scene) {
  if (!ENGINE_CHECK(scene != nullptr, "runFirstScene: the scene is null")) return;
  if (!ENGINE_CHECK(running_ == nullptr, "runFirstScene: a scene runs already; use replaceScene")) return;
  switchTo(scene);
}

void SceneManager::replaceScene(Scene* scene) {
  if (!ENGINE_CHECK(scene != nullptr, "replaceScene: the scene is null")) return;
  pending_ = scene;  // the later request wins
}

bool SceneManager::isTransitionRunning() const { return dynamic_cast<SlideInTransition*>(running_.get()) != nullptr; }

void SceneManager::applyPendingScene() {
  if (auto* transition = dynamic_cast<SlideInTransition*>(running_.get()); transition && transition->isFinished()) {
    endTransition(*transition);
  }
  // Taken out first: entering the next scene may already ask for another.
  if (pending_) switchTo(std::move(pending_));
}

void SceneManager::endTransition(SlideInTransition& transition) {
  Ref<Scene> ended = std::exchange(running_, transition.finish());
  transition.cleanup();
}  // the transition goes with `ended`

void SceneManager::switchTo(Ref<Scene> scene) {
  EventDispatcher::instance().cancelActiveTouch(running_.get());
  // A slide that is still under way ends at once: the new change starts from its result.
  if (auto* sliding = dynamic_cast<SlideInTransition*>(running_.get())) endTransition(*sliding);
  if (auto* transition = dynamic_cast<SlideInTransition*>(scene.get())) {
    transition->begin(running_.get());  // adopts the old scene with its own reference
    running_ = std::move(scene);
    transition->onEnter();
    return;
  }
  Scene* entering = scene.get();
  Ref<Scene> old = std::exchange(running_, std::move(scene));
  if (old) {
    old->onExit();
    old->cleanup();
  }
  entering->onEnter();
}

void SceneManager::shutdown() {
  EventDispatcher::instance().cancelActiveTouch(running_.get());
  pending_ = nullptr;
  if (Ref<Scene> old = std::move(running_)) {
    if (old->isRunning()) old->onExit();
    old->cleanup();
  }
  pending_ = nullptr;  // one asked for while the last scene left
  backend_ = nullptr;
  title_.clear();
  design_ = {};
  contentScale_ = 1;
  statsShown_ = false;
  frameInterval_ = 1.0 / 60.0;
  loopRunning_ = true;
  ended_ = false;
}

}  // namespace engine
