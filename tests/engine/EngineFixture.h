#pragma once
// A running engine over a RecordingBackend, with a scene entered and helpers to step frames
// at 1/60 s and to touch in scene points.
#include <gtest/gtest.h>

#include <memory>

#include "engine/app/Engine.h"
#include "engine/app/SceneManager.h"
#include "engine/base/Log.h"
#include "engine/scene/Scene.h"
#include "tests/engine/RecordingBackend.h"

namespace enginetest {

class EngineFixture : public ::testing::Test {
 protected:
  static constexpr double kFrame = 1.0 / 60.0;

  void SetUp() override { makeEngine(1366, 768); }
  void TearDown() override { engine_.reset(); }

  void makeEngine(int width, int height) {
    engine_.reset();
    auto backend = std::make_unique<RecordingBackend>(width, height);
    backend_ = backend.get();
    engine_ = std::make_unique<engine::Engine>(std::move(backend));
    engine::SceneManager::instance().setDesignResolution(1280, 768, engine::ResolutionPolicy::FixedHeight);
    scene_ = engine::Scene::create();
    engine::SceneManager::instance().runFirstScene(scene_);
  }

  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) engine_->frame(kFrame);
  }

  // Touches in scene points (y up), converted to the window pixels the host would send.
  void touch(engine::TouchPhase phase, float x, float y) {
    float s = engine::SceneManager::instance().pointsToPixels();
    engine_->touch(phase, x * s, static_cast<float>(backend_->frameHeight()) - y * s);
  }
  void tap(float x, float y) {
    touch(engine::TouchPhase::Began, x, y);
    touch(engine::TouchPhase::Ended, x, y);
    step();
  }

  std::unique_ptr<engine::Engine> engine_;
  RecordingBackend* backend_ = nullptr;
  engine::Scene* scene_ = nullptr;
};

}  // namespace enginetest
