/*
 * Keeps the frame-start hooks in a list and the state writers in a map keyed by name. The free
 * functions at the end forward to whichever registry HookRegistry::instance() returns. Ids count
 * up from 1 and are not reused, so removing one a second time does nothing.
 */
#include "engine/base/Hooks.h"
#include "engine/base/JsonWriter.h"

namespace engine {

int HookRegistry::addFrameStartHook(std::function<void(double)> hook) {
  int id = nextId_++;
  hooks_.push_back(std::make_shared<FrameHook>(FrameHook{id, std::move(hook)}));
  return id;
}

void HookRegistry::removeFrameStartHook(int id) {
  for (auto it = hooks_.begin(); it != hooks_.end(); ++it) {
    if ((*it)->id == id) {
      (*it)->cancelled = true;  // a pass under way holds it in its snapshot
      hooks_.erase(it);
      return;
    }
  }
}

void HookRegistry::runFrameStartHooks(double dt) {
  // A snapshot: a hook may add or remove hooks while it runs.
  std::vector<std::shared_ptr<FrameHook>> snapshot = hooks_;
  // A hook added during the pass is not in the snapshot and first runs in the next pass. The
  // shared pointers keep a hook that removes itself alive until its call returns.
  for (auto& hook : snapshot) {
    if (!hook->cancelled) hook->fn(dt);
  }
}

void HookRegistry::setStateSection(const std::string& name, std::function<void(JsonWriter&)> writer) {
  sections_[name] = std::move(writer);
}

void HookRegistry::removeStateSection(const std::string& name) { sections_.erase(name); }

// Walks the live map, not a snapshot, so a writer must not remove its own section.
void HookRegistry::writeStateSections(JsonWriter& writer) {
  for (auto& [name, fn] : sections_) {
    writer.Key(name.c_str());
    fn(writer);
  }
}

int addFrameStartHook(std::function<void(double)> hook) {
  return HookRegistry::instance().addFrameStartHook(std::move(hook));
}
void removeFrameStartHook(int id) { HookRegistry::instance().removeFrameStartHook(id); }
void runFrameStartHooks(double dt) { HookRegistry::instance().runFrameStartHooks(dt); }
void setStateSection(const std::string& name, std::function<void(JsonWriter&)> writer) {
  HookRegistry::instance().setStateSection(name, std::move(writer));
}
void removeStateSection(const std::string& name) { HookRegistry::instance().removeStateSection(name); }
void writeStateSections(JsonWriter& writer) { HookRegistry::instance().writeStateSections(writer); }

}  // namespace engine
