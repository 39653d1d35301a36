#pragma once
// The base of every full-screen layer of the game: one initialisation (visible size, white
// backdrop, back key, then the subclass's doInit), one way to wrap a layer in a scene and one
// way to change scenes. Main thread only.
#include <new>

#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"

// Stored as a plain int; any other value is refused by openScene.
enum class SceneTransitionDirection : int { FromRight = 0, FromLeft = 1 };

class AbstractGameLayer : public engine::Layer {
 public:
  static constexpr float kTransitionSeconds = 0.2f;

  // An autoreleased scene holding one new T (from T::create()) at z-order 0; null when the
  // scene or the layer cannot be made.
  template <typename T>
  static engine::Scene* scene() {
    engine::Scene* result = engine::Scene::create();
    T* layer = T::create();
    if (result == nullptr || layer == nullptr) return nullptr;
    result->addChild(layer, 0);
    return result;
  }

  // Replaces the running scene by `next`, sliding it in over 0.2 s from the side `direction`
  // names. An illegal direction logs an assertion and changes nothing.
  void openScene(engine::Scene* next, SceneTransitionDirection direction);
  // Stops every sound effect; the background music goes on.
  void stopAllSounds();

  // The back key (and Escape): stops the effects, then backKeyPressed(). Other keys: nothing.
  void onKeyReleased(int keyCode) override;

  bool init() override;

 protected:
  AbstractGameLayer() = default;

  // The creation shape every concrete layer's create() uses: autoreleased, or null after the
  // object is destroyed when its initialisation fails.
  template <typename T>
  static T* createLayer() {
    return engine::autoreleasedIfInitialised(new (std::nothrow) T(),
                                             [&](T& layer) { return layer.init(); });
  }

  virtual void backKeyPressed() = 0;
  // The subclass's own set-up, run at the end of init() with visibleSize already set.
  virtual void doInit() = 0;

  void writeStateFields(engine::JsonWriter& writer) const override;

  // The engine's visible size when the layer was made; every layout is computed from it.
  engine::Size visibleSize;
};
