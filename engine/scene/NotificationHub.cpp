/*
 * Keeps observers in the order they were added and calls those whose name matches a post. Entries
 * are shared with the snapshot a post walks, so removal both erases them from the list and marks
 * them, which stops a post under way from calling them.
 */
#include "engine/scene/NotificationHub.h"

#include <memory>
#include <vector>

namespace engine {

void NotificationHub::removeWhere(const std::function<bool(const Observer&)>& match) {
  std::erase_if(observers_, [&](const std::shared_ptr<Observer>& o) {
    if (!match(*o)) return false;
    o->removed = true;  // a post under way skips it
    return true;
  });
}

void NotificationHub::addObserver(const void* owner, const std::string& name,
                                  std::function<void(RefCounted* object)> callback) {
  // Calling an empty std::function would throw during a post.
  if (!callback) return;
  observers_.push_back(std::make_shared<Observer>(Observer{owner, name, std::move(callback)}));
}

void NotificationHub::removeObserver(const void* owner, const std::string& name) {
  removeWhere([&](const Observer& o) { return o.owner == owner && o.name == name; });
}

void NotificationHub::removeAllObservers(const void* owner) {
  removeWhere([&](const Observer& o) { return o.owner == owner; });
}

void NotificationHub::post(const std::string& name, RefCounted* object) {
  // Callbacks may add or remove observers while this loop runs; those added now wait for the next
  // post.
  std::vector<std::shared_ptr<Observer>> snapshot = observers_;
  for (const auto& o : snapshot) {
    if (o->removed || o->name != name) continue;
    auto callback = o->callback;  // the observer may remove itself, destroying the stored one
    callback(object);
  }
}

}  // namespace engine
