/*
 * Exercises the handle and array types that share ownership of reference-counted objects. The test
 * class keeps a running tally of live instances and, as each one dies, can note what a chosen
 * handle points to. The tests read counts and held pointers while the owners are in scope, then
 * compare the tally once they have gone, so both a leaked and an early released object show up.
 */
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/RefCounted.h"
#include "engine/base/RefVector.h"

namespace enginetest {
namespace {

using engine::Ref;

// Counts live instances; on destruction records what `watched` holds at that moment.
class Counted : public engine::RefCounted {
 public:
  static inline int alive = 0;
  static inline const Ref<Counted>* watched = nullptr;
  static inline std::vector<const Counted*> seenByDestructors;

  // The handle takes over the reference the new object starts with. Building it from the raw
  // pointer would add one, and the object would never be freed.
  static Ref<Counted> make() { return Ref<Counted>::adopt(new Counted()); }

 protected:
  Counted() { ++alive; }
  ~Counted() override {
    --alive;
    if (watched) seenByDestructors.push_back(watched->get());
  }
};

TEST(RefTest, CopyMoveResetAndSelfAssignKeepTheCountsRight) {
  struct Case {
    const char* what;
    std::function<void(Ref<Counted>& a, Ref<Counted>& b, Counted* x, Counted* y)> run;
    int countX, countY;  // counting the owners' own references
    int aHolds, bHolds;  // 0 none, 1 x, 2 y
  };
  // In the first case c raises x to 3, b = c raises it to 4 and drops y to 1, and the end of c
  // leaves x at 3.
  const std::vector<Case> cases = {
      {"copy-construct", [](auto& a, auto& b, auto*, auto*) { Ref<Counted> c(a); b = c; }, 3, 1, 1, 1},
      {"copy-assign", [](auto& a, auto& b, auto*, auto*) { b = a; }, 3, 1, 1, 1},
      {"move-construct", [](auto& a, auto& b, auto*, auto*) { Ref<Counted> c(std::move(a)); b = c; }, 2, 1, 0, 1},
      {"move-assign", [](auto& a, auto& b, auto*, auto*) { b = std::move(a); }, 2, 1, 0, 1},
      {"self copy-assign", [](auto& a, auto&, auto*, auto*) { a = static_cast<const Ref<Counted>&>(a); }, 2, 2, 1, 2},
      {"self move-assign",
       [](auto& a, auto&, auto*, auto*) {
         // The second name makes this a self-move that compilers do not warn about.
         Ref<Counted>& same = a;
         a = std::move(same);
       },
       2, 2, 1, 2},
      {"the pointer it holds", [](auto& a, auto&, auto* x, auto*) { a = x; }, 2, 2, 1, 2},
      {"reset", [](auto& a, auto&, auto*, auto*) { a.reset(); }, 1, 2, 0, 2},
      {"reset to another", [](auto& a, auto&, auto*, auto* y) { a.reset(y); }, 1, 3, 2, 2},
      {"null", [](auto& a, auto& b, auto*, auto*) { a = nullptr, b = Ref<Counted>(); }, 1, 1, 0, 0},
      {"take, then adopt", [](auto& a, auto& b, auto*, auto*) { b = Ref<Counted>::adopt(a.take()); }, 2, 1, 0, 1},
      {"swap", [](auto& a, auto& b, auto*, auto*) { std::swap(a, b); }, 2, 2, 2, 1},
  };
  for (const Case& c : cases) {
    int before = Counted::alive;
    {
      Ref<Counted> ownX = Counted::make(), ownY = Counted::make();
      Counted* x = ownX.get();
      Counted* y = ownY.get();
      // Both counts are now 2, so a case's expected count is 1 for the owner plus one for each of
      // a and b that ends up holding the object.
      Ref<Counted> a = x, b = y;
      c.run(a, b, x, y);
      EXPECT_EQ(x->referenceCount(), c.countX) << c.what;
      EXPECT_EQ(y->referenceCount(), c.countY) << c.what;
      const Counted* held[] = {nullptr, x, y};
      EXPECT_EQ(a.get(), held[c.aHolds]) << c.what;
      EXPECT_EQ(b.get(), held[c.bHolds]) << c.what;
      EXPECT_EQ(static_cast<bool>(a), c.aHolds != 0) << c.what;
    }
    EXPECT_EQ(Counted::alive, before) << c.what << ": every reference was given back";
  }
}

TEST(RefTest, TheHandleHoldsTheNewObjectWhileTheOldOneIsDestroyed) {
  Ref<Counted> handle = Counted::make();
  const Counted* second = nullptr;
  {
    Ref<Counted> next = Counted::make();
    second = next.get();
    Counted::watched = &handle;
    Counted::seenByDestructors.clear();
    // The handle must take the new pointer before it releases the old object, or the destructor
    // would find the handle still pointing at the object being destroyed.
    handle = next;  // the first object's last reference goes here
  }
  EXPECT_EQ(Counted::seenByDestructors, (std::vector<const Counted*>{second}));
  handle.reset();  // the second goes; the handle is already empty
  EXPECT_EQ(Counted::seenByDestructors, (std::vector<const Counted*>{second, nullptr}));
  // The pointer refers to a local handle, so later destructors must not read it.
  Counted::watched = nullptr;
}

TEST(RefTest, ArraysMoveWithoutTouchingCountsAndBuildFromPlainLists) {
  int before = Counted::alive;
  {
    Ref<Counted> x = Counted::make(), y = Counted::make();
    engine::RefVector<Counted> list({x.get(), nullptr, y.get()});
    EXPECT_EQ(list.size(), 2u) << "nulls are left out";
    EXPECT_EQ(x->referenceCount(), 2);

    // A copy would have raised x to 3; a move hands the references over, so it stays at 2.
    engine::RefVector<Counted> moved(std::move(list));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(moved.size(), 2u);
    EXPECT_EQ(x->referenceCount(), 2);

    engine::RefVector<Counted> other({y.get()});
    other = std::move(moved);  // lets go of what `other` held
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(other.front(), x.get());
    // Before the assignment y was at 3, for its owner, `moved` and `other`; releasing the old
    // content of `other` brings it to 2.
    EXPECT_EQ(y->referenceCount(), 2);
    engine::RefVector<Counted>& same = other;
    other = std::move(same);
    EXPECT_EQ(other.size(), 2u);
    EXPECT_EQ(x->referenceCount(), 2);
  }
  EXPECT_EQ(Counted::alive, before);
}

}  // namespace
}  // namespace enginetest
