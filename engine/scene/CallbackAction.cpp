#include "engine/scene/CallbackAction.h"

#include <new>

#include "engine/base/Ref.h"

namespace engine {

CallbackAction* CallbackAction::create(std::function<void()> callback) {
  return autoreleasedIfInitialised(new (std::nothrow) CallbackAction(std::move(callback)));
}

void CallbackAction::update(float progress) {
  (void)progress;
  if (!callback_) return;
  // Copy: the closure may stop this action or remove its node, which can free the action.
  std::function<void()> callback = callback_;
  Ref<Action> keepAlive(this);
  callback();
}

}  // namespace engine
