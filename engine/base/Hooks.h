#pragma once
// The registry that lets the engine's services plug their sections into the state dump without
// the core knowing them. It belongs to the running engine. Main thread only.
#include <functional>
#include <map>
#include <string>

namespace engine {

class JsonWriter;  // engine/base/JsonWriter.h

class HookRegistry {
 public:
  static HookRegistry& instance();  // the running engine's

  // A named top-level section of the state dump ("audio", "store", "http", "webViews", ...).
  // The writer must write exactly one JSON value. Registering a name again replaces it.
  void setStateSection(const std::string& name, std::function<void(JsonWriter&)> writer);
  // Writes "name": value for every section, in name order, into an object being written.
  void writeStateSections(JsonWriter& writer);

 private:
  std::map<std::string, std::function<void(JsonWriter&)>> sections_;
};

}  // namespace engine
