#include "engine/base/Hooks.h"

#include <map>
#include <vector>

namespace engine {
namespace {

struct FrameHook {
  int id;
  std::function<void(double)> fn;
};

std::vector<FrameHook>& frameHooks() {
  static std::vector<FrameHook> hooks;
  return hooks;
}

std::map<std::string, std::function<void(JsonWriter&)>>& sections() {
  static std::map<std::string, std::function<void(JsonWriter&)>> s;
  return s;
}

int nextHookId = 1;

}  // namespace

int addFrameStartHook(std::function<void(double)> hook) {
  int id = nextHookId++;
  frameHooks().push_back({id, std::move(hook)});
  return id;
}

void removeFrameStartHook(int id) {
  auto& hooks = frameHooks();
  for (auto it = hooks.begin(); it != hooks.end(); ++it) {
    if (it->id == id) {
      hooks.erase(it);
      return;
    }
  }
}

void runFrameStartHooks(double dt) {
  // A snapshot: a hook may add or remove hooks while it runs.
  std::vector<FrameHook> snapshot = frameHooks();
  for (auto& hook : snapshot) hook.fn(dt);
}

void setStateSection(const std::string& name, std::function<void(JsonWriter&)> writer) {
  sections()[name] = std::move(writer);
}

void removeStateSection(const std::string& name) { sections().erase(name); }

void writeStateSections(JsonWriter& writer) {
  for (auto& [name, fn] : sections()) {
    writer.Key(name.c_str());
    fn(writer);
  }
}

}  // namespace engine
