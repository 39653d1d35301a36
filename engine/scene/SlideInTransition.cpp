#include "engine/render/DisplayMetrics.h"
#include "engine/scene/SlideInTransition.h"

#include <new>

#include "engine/base/StateWriting.h"
#include "engine/scene/CallbackAction.h"
#include "engine/scene/MoveTo.h"
#include "engine/scene/Sequence.h"

namespace engine {

SlideInTransition* SlideInTransition::create(float duration, Scene* scene, SlideFrom from) {
  return autoreleasedIfInitialised(new (std::nothrow) SlideInTransition(),
                                   [&](SlideInTransition& transition) { return transition.initWithScene(duration, scene, from); });
}

SlideInTransition::SlideInTransition() = default;

SlideInTransition::~SlideInTransition() {
  // Normally both were handed on by finish(); this covers a transition that never ran.
  for (Ref<Scene>* scene : {&incoming_, &outgoing_}) {
    if (*scene && (*scene)->parent() == this) detachChild(scene->get());  // lets go of the child reference
    *scene = nullptr;
  }
}

bool SlideInTransition::initWithScene(float duration, Scene* scene, SlideFrom from) {
  if (!scene || !Scene::init()) return false;
  incoming_ = scene;
  duration_ = duration;
  from_ = from;
  return true;
}

void SlideInTransition::begin(Scene* outgoing) {
  if (outgoing) {
    outgoing_ = outgoing;
    // The old scene is running already; it is adopted as it is and leaves only at the end.
    addChild(outgoing, 0);
  }
  float width = DisplayMetrics::current().visibleSize.width;
  incoming_->setPosition(from_ == SlideFrom::Right ? width : -width, 0);
  addChild(incoming_.get(), 1);
}

void SlideInTransition::onEnter() {
  // Only this node and the incoming scene enter: the outgoing one never left.
  setRunningFlag(true);
  if (!incoming_->isRunning()) incoming_->onEnter();
  // The flag is shared so the call-back stays harmless if the transition goes first.
  std::shared_ptr<bool> finished = finished_;
  slide_ = Sequence::create({MoveTo::create(duration_, Vec2(0, 0)), CallbackAction::create([finished] { *finished = true; })});
  incoming_->runAction(slide_.get());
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

Ref<Scene> SlideInTransition::finish() {
  stopAllActions();
  if (outgoing_) {
    Ref<Node> child = detachChild(outgoing_.get());
    if (outgoing_->isRunning()) outgoing_->onExit();
    outgoing_->cleanup();
    outgoing_ = nullptr;
  }
  Ref<Scene> incoming = std::move(incoming_);
  // A slide cut short by the next scene change must not go on moving its scene afterwards.
  if (slide_) {
    incoming->stopAction(slide_.get());
    slide_ = nullptr;
  }
  detachChild(incoming.get());  // the child reference goes; the caller gets this transition's own
  incoming->setPosition(0, 0);
  incoming->setLocalZOrder(0);  // a scene root again, not the upper of two children
  setRunningFlag(false);
  return incoming;
}

void SlideInTransition::writeStateFields(JsonWriter& writer) const {
  writer.Key("from");
  writer.String(from_ == SlideFrom::Right ? "right" : "left");
  writer.Key("duration");
  writeStateNumber(writer, duration_);
}

}  // namespace engine
