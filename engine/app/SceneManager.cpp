#include "engine/app/SceneManager.h"

#include <cmath>

#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "engine/render/RenderBackend.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SlideInTransition.h"

namespace engine {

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
  scene->retain();
  switchTo(scene);
}

void SceneManager::replaceScene(Scene* scene) {
  if (!ENGINE_CHECK(scene != nullptr, "replaceScene: the scene is null")) return;
  scene->retain();
  if (pending_) pending_->release();  // the later request wins
  pending_ = scene;
}

bool SceneManager::isTransitionRunning() const { return dynamic_cast<SlideInTransition*>(running_) != nullptr; }

void SceneManager::applyPendingScene() {
  if (auto* transition = dynamic_cast<SlideInTransition*>(running_); transition && transition->isFinished()) {
    running_ = transition->finish();
    transition->cleanup();
    transition->release();
  }
  if (pending_) {
    Scene* next = pending_;
    pending_ = nullptr;
    switchTo(next);
  }
}

void SceneManager::switchTo(Scene* scene) {
  EventDispatcher::instance().cancelActiveTouch(running_);
  // A slide that is still under way ends at once: the new change starts from its result.
  if (auto* sliding = dynamic_cast<SlideInTransition*>(running_)) {
    running_ = sliding->finish();
    sliding->cleanup();
    sliding->release();
  }
  if (auto* transition = dynamic_cast<SlideInTransition*>(scene)) {
    transition->begin(running_);  // adopts the old scene with its own reference
    if (running_) running_->release();
    running_ = transition;
    transition->onEnter();
    return;
  }
  Scene* old = running_;
  running_ = scene;
  if (old) {
    old->onExit();
    old->cleanup();
  }
  scene->onEnter();
  if (old) old->release();
}

void SceneManager::shutdown() {
  EventDispatcher::instance().cancelActiveTouch(running_);
  if (pending_) {
    pending_->release();
    pending_ = nullptr;
  }
  if (running_) {
    Scene* old = running_;
    running_ = nullptr;
    if (old->isRunning()) old->onExit();
    old->cleanup();
    old->release();
  }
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
