#pragma once
// Timed callbacks keyed by (node, key). See Node::schedule for the timing and repeat rules.
// A node's callbacks wait while it is not in the running scene; its destructor and cleanup()
// remove them. Scheduling and unscheduling from inside a callback are safe: a callback
// unscheduled meanwhile is not called again, one scheduled meanwhile first counts time in the
// next update. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Node;

class Scheduler {
 public:
  static constexpr unsigned kRepeatForever = 0xFFFFFFFFu;

  static Scheduler& instance();

  void schedule(Node* target, const std::string& key, std::function<void(float)> callback, float interval,
                unsigned repeat, float delay);
  void unschedule(Node* target, const std::string& key);
  void unscheduleAll(Node* target);
  bool isScheduled(const Node* target, const std::string& key) const;
  size_t count() const;

  // Advances every callback of a running node by dt and calls those that are due, in the
  // order they were scheduled.
  void update(double dt);
  void clear();
  // Seconds of frame time until the next callback of a running node is due (0 when one is due
  // now); infinity when none is scheduled.
  double secondsUntilNextCall() const;

 private:
  struct Entry {
    Node* target;
    std::string key;
    std::function<void(float)> callback;
    double interval;
    double delay;
    unsigned repeat;
    unsigned calls = 0;
    double sinceLast = 0;
    double untilNext = 0;
    bool cancelled = false;
  };
  std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace engine
