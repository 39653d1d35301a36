#pragma once
// A scene change in which the new scene slides in from one edge over the old one, which stays
// in place beneath it. Give it to SceneManager::replaceScene. While it runs, both scenes are
// in the running scene (their actions and callbacks go on) and touches are ignored; when it
// ends, the old scene leaves and is cleaned up and the new one is the running scene.
#include <memory>

#include "engine/scene/Scene.h"

namespace engine {

class Action;

enum class SlideFrom { Right, Left };

class SlideInTransition : public Scene {
 public:
  // Retains `scene`. Null when scene is null.
  static SlideInTransition* create(float duration, Scene* scene, SlideFrom from);
  bool initWithScene(float duration, Scene* scene, SlideFrom from);

  Scene* incomingScene() const { return incoming_.get(); }
  Scene* outgoingScene() const { return outgoing_.get(); }
  float duration() const { return duration_; }
  SlideFrom from() const { return from_; }
  bool isFinished() const { return *finished_; }

  // Scene manager use: starts the slide over `outgoing` (null when there was no scene).
  void begin(Scene* outgoing);
  // Scene manager use: hands the incoming scene out, still running, with the reference this
  // transition held; lets the outgoing one leave and clean up.
  Ref<Scene> finish();

  void onEnter() override;
  void onExit() override;
  void cleanup() override;

 protected:
  SlideInTransition();
  ~SlideInTransition() override;
  void writeStateFields(JsonWriter& writer) const override;

 private:
  Ref<Scene> incoming_;
  Ref<Scene> outgoing_;
  Ref<Action> slide_;  // the move that runs on the incoming scene
  float duration_ = 0;
  SlideFrom from_ = SlideFrom::Right;
  std::shared_ptr<bool> finished_ = std::make_shared<bool>(false);
};

}  // namespace engine
