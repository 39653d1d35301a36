#include "engine/scene/Scheduler.h"

#include <algorithm>
#include <limits>

#include "engine/base/Log.h"
#include "engine/scene/Node.h"

namespace engine {
namespace {

// Frame deltas are sums of 1/60 steps; without a tolerance a 3.0 s delay would fire one frame
// late whenever the sum lands a rounding error short of 3.0.
constexpr double kEpsilon = 1e-6;

}  // namespace

void Scheduler::schedule(Node* target, const std::string& key, std::function<void(float)> callback, float interval,
                         unsigned repeat, float delay) {
  if (!ENGINE_CHECK(target != nullptr && callback, "schedule: needs a target and a callback (key \"%s\")",
                    key.c_str()))
    return;
  unschedule(target, key);
  auto entry = std::make_shared<Entry>();
  entry->target = target;
  entry->key = key;
  entry->callback = std::move(callback);
  entry->interval = std::max(0.0f, interval);
  entry->delay = std::max(0.0f, delay);
  entry->repeat = repeat;
  entry->untilNext = entry->delay > 0 ? entry->delay : entry->interval;
  entries_.push_back(std::move(entry));
}

void Scheduler::unschedule(Node* target, const std::string& key) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if ((*it)->target == target && (*it)->key == key) {
      (*it)->cancelled = true;
      entries_.erase(it);
      return;
    }
  }
}

void Scheduler::unscheduleAll(Node* target) {
  std::erase_if(entries_, [target](const std::shared_ptr<Entry>& e) {
    if (e->target != target) return false;
    e->cancelled = true;
    return true;
  });
}

bool Scheduler::isScheduled(const Node* target, const std::string& key) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const std::shared_ptr<Entry>& e) { return e->target == target && e->key == key; });
}

size_t Scheduler::count() const { return entries_.size(); }

void Scheduler::update(double dt) {
  // A snapshot of shared entries: callbacks may schedule and unschedule; an entry cancelled
  // meanwhile is skipped through its flag, one added meanwhile waits for the next update.
  std::vector<std::shared_ptr<Entry>> snapshot = entries_;
  for (const auto& entry : snapshot) {
    if (entry->cancelled || !entry->target->isRunning()) continue;
    entry->sinceLast += dt;
    entry->untilNext -= dt;
    // Fires at most once per frame, keeping the remainder, so a long frame does not burst.
    if (entry->untilNext > kEpsilon) continue;
    float elapsed = static_cast<float>(entry->sinceLast);
    entry->sinceLast = 0;
    entry->untilNext += entry->interval;
    if (entry->untilNext < -kEpsilon) entry->untilNext = 0;
    ++entry->calls;
    bool last = entry->repeat != kRepeatForever && entry->calls > entry->repeat;
    Node* target = entry->target;
    std::string key = entry->key;
    if (last) unschedule(target, key);
    // The node may be released by its own callback; keep it until the frame ends.
    target->keepUntilFrameEnds();
    // Copy: the callback may replace its own entry, which destroys the stored function.
    std::function<void(float)> callback = entry->callback;
    callback(elapsed);
  }
}

double Scheduler::secondsUntilNextCall() const {
  double next = std::numeric_limits<double>::infinity();
  for (const auto& entry : entries_) {
    if (entry->cancelled || !entry->target->isRunning()) continue;
    next = std::min(next, std::max(0.0, entry->untilNext));
  }
  return next;
}

void Scheduler::clear() {
  for (auto& e : entries_) e->cancelled = true;
  entries_.clear();
}

}  // namespace engine
