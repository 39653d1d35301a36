#pragma once
// Two small registries that let the engine's services plug into the frame loop and the
// headless state dump without the core knowing them. Both belong to the running engine.
// Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class JsonWriter;  // engine/base/JsonWriter.h

class HookRegistry {
 public:
  static HookRegistry& instance();  // the running engine's

  int addFrameStartHook(std::function<void(double dt)> hook);
  void removeFrameStartHook(int id);
  void runFrameStartHooks(double dt);

  void setStateSection(const std::string& name, std::function<void(JsonWriter&)> writer);
  void removeStateSection(const std::string& name);
  void writeStateSections(JsonWriter& writer);

 private:
  struct FrameHook {
    int id;
    std::function<void(double)> fn;
    bool cancelled = false;  // removed while a pass over a snapshot is under way
  };
  std::vector<std::shared_ptr<FrameHook>> hooks_;
  std::map<std::string, std::function<void(JsonWriter&)>> sections_;
  int nextId_ = 1;
};

// Called at the start of every frame, before input, with the frame's delta time in seconds;
// also while the frame loop is stopped (the game then neither advances nor draws, but the
// services keep up with time). Hooks run in registration order; a hook removed during a pass,
// by an earlier hook, does not run in it. Returns an id for removeFrameStartHook.
int addFrameStartHook(std::function<void(double dt)> hook);
void removeFrameStartHook(int id);
void runFrameStartHooks(double dt);

// A named top-level section of the state dump ("audio", "store", "http", "webViews", ...).
// The writer must write exactly one JSON value. Registering a name again replaces it.
void setStateSection(const std::string& name, std::function<void(JsonWriter&)> writer);
void removeStateSection(const std::string& name);
// Writes "name": value for every section, in name order, into an object being written.
void writeStateSections(JsonWriter& writer);

}  // namespace engine
