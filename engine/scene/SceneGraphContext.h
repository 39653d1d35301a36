#pragma once
// The node tree's bookkeeping for one run: the arrival counter that keeps children of one
// z-order in the order they were added, whether a tree is being drawn, and the removals asked
// for meanwhile, which wait for the end of the frame. The running engine owns it, so nothing of
// it outlives a run. Node's use only. Main thread only.
#include <vector>

#include "engine/base/Ref.h"

namespace engine {

class Node;

struct SceneGraphContext {
  static SceneGraphContext& instance();  // the running engine's

  struct DeferredRemoval {
    Ref<Node> child;  // until carried out
    bool cleanup;
  };

  unsigned long nextArrival = 1;
  // Non-zero while a tree is being drawn: removals then wait for the end of the frame, so the
  // visit never walks a child list that shrinks under it.
  int drawing = 0;
  std::vector<DeferredRemoval> deferredRemovals;
};

}  // namespace engine
