/*
 * Walks a sorted map of callbacks, writing each name as a key and letting its callback write the
 * value.
 */
#include "engine/base/Hooks.h"
#include "engine/base/JsonWriter.h"

namespace engine {

void HookRegistry::setStateSection(const std::string& name, std::function<void(JsonWriter&)> writer) {
  sections_[name] = std::move(writer);
}

void HookRegistry::writeStateSections(JsonWriter& writer) {
  for (auto& [name, fn] : sections_) {
    writer.Key(name.c_str());
    fn(writer);
  }
}

}  // namespace engine
