#include "engine/scene/SlideInTransition.h"

#include <new>

#include "engine/actions/CallbackAction.h"
#include "engine/actions/MoveTo.h"
#include "engine/actions/Sequence.h"
#include "engine/app/SceneManager.h"
#include "engine/base/StateWriting.h"

namespace engine {

SlideInTransition* SlideInTransition::create(float duration, Scene* scene, SlideFrom from) {
  return autoreleasedIfInitialised(new (std::nothrow) SlideInTransition(),
                                   [&](SlideInTransition& transition) { return transition.initWithScene(duration, scene, from); });
}

SlideInTransition::~SlideInTransition() {
  if (slide_) slide_->release();
  // Normally both were handed on by finish(); this covers a transition that never ran.
  for (Scene* scene : {incoming_, outgoing_}) {
    if (!scene) continue;
    if (scene->parent() == this) {
      detachChild(scene);
      scene->release();  // the child reference
    }
    scene->release();  // this transition's own
  }
}

bool SlideInTransition::initWithScene(float duration, Scene* scene, SlideFrom from) {
  if (!scene || !Scene::init()) return false;
  scene->retain();
  incoming_ = scene;
  duration_ = duration;
  from_ = from;
  return true;
}

void SlideInTransition::begin(Scene* outgoing) {
  if (outgoing) {
    outgoing->retain();
    outgoing_ = outgoing;
    // The old scene is running already; it is adopted as it is and leaves only at the end.
    addChild(outgoing_, 0);
  }
  float width = SceneManager::instance().visibleSize().width;
  incoming_->setPosition(from_ == SlideFrom::Right ? width : -width, 0);
  addChild(incoming_, 1);
}

void SlideInTransition::onEnter() {
  // Only this node and the incoming scene enter: the outgoing one never left.
  setRunningFlag(true);
  if (!incoming_->isRunning()) incoming_->onEnter();
  // The flag is shared so the call-back stays harmless if the transition goes first.
  std::shared_ptr<bool> finished = finished_;
  Action* slide =
      Sequence::create({MoveTo::create(duration_, Vec2(0, 0)), CallbackAction::create([finished] { *finished = true; })});
  if (slide_) slide_->release();
  slide_ = slide;
  if (slide_) slide_->retain();
  incoming_->runAction(slide_);
}

void SlideInTransition::onExit() {
  // The scenes are handed on by finish(); whatever is still a child leaves with the transition.
  Node::onExit();
}

void SlideInTransition::cleanup() {
  stopAllActions();
  unscheduleAllCallbacks();
  for (Node* child : std::vector<Node*>(children())) child->cleanup();
}

Scene* SlideInTransition::finish() {
  stopAllActions();
  if (outgoing_) {
    detachChild(outgoing_);
    if (outgoing_->isRunning()) outgoing_->onExit();
    outgoing_->cleanup();
    outgoing_->release();  // the child reference
    outgoing_->release();  // this transition's own
    outgoing_ = nullptr;
  }
  Scene* incoming = incoming_;
  incoming_ = nullptr;
  // A slide cut short by the next scene change must not go on moving its scene afterwards.
  if (slide_) {
    incoming->stopAction(slide_);
    slide_->release();
    slide_ = nullptr;
  }
  detachChild(incoming);
  incoming->release();  // the child reference; the caller gets this transition's own
  incoming->setPosition(0, 0);
  incoming->setLocalZOrder(0);  // a scene root again, not the upper of two children
  setRunningFlag(false);
  return incoming;  // still running, and the caller now holds the reference
}

void SlideInTransition::writeStateFields(JsonWriter& writer) const {
  writer.Key("from");
  writer.String(from_ == SlideFrom::Right ? "right" : "left");
  writer.Key("duration");
  writeStateNumber(writer, duration_);
}

}  // namespace engine
