#pragma once
// Named notifications posted on the main thread to every observer of the name, in the order they
// were added. Observers are keyed by an owner pointer so an object can remove all of its own in
// its destructor. Posting while observers add or remove observers is safe: a post calls the
// observers that were registered when it started and that are still registered.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class RefCounted;

class NotificationHub {
 public:
  static NotificationHub& instance();  // the running engine's

  void addObserver(const void* owner, const std::string& name, std::function<void(RefCounted* object)> callback);
  void removeObserver(const void* owner, const std::string& name);
  void removeAllObservers(const void* owner);
  void post(const std::string& name, RefCounted* object = nullptr);

 private:
  struct Observer {
    const void* owner;
    std::string name;
    std::function<void(RefCounted*)> callback;
    bool removed = false;
  };
  void removeWhere(const std::function<bool(const Observer&)>& match);

  std::vector<std::shared_ptr<Observer>> observers_;
};

}  // namespace engine
