#pragma once
// An instant action that calls a closure once. The closure may remove the node or stop its
// actions.
#include <functional>

#include "engine/scene/Action.h"

namespace engine {

class CallbackAction : public Action {
 public:
  static CallbackAction* create(std::function<void()> callback);  // autoreleased

 protected:
  explicit CallbackAction(std::function<void()> callback) : Action(0), callback_(std::move(callback)) {}
  void update(float progress) override;

 private:
  std::function<void()> callback_;
};

}  // namespace engine
