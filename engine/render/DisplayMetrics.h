#pragma once
// What the nodes and textures need to know about the screen, as one small value: the layers
// below the app read it here instead of reaching up for the scene manager, which keeps it.
#include "engine/math/Size.h"

namespace engine {

class RenderBackend;

struct DisplayMetrics {
  // The visible area in points (the frame's size until a design resolution is set).
  Size visibleSize;
  // A texture's size in points is its size in pixels divided by this factor.
  float contentScaleFactor = 1;
  // The backend frames are drawn with; null before the host attaches one.
  RenderBackend* renderer = nullptr;

  // The running engine's metrics, as they are now.
  static DisplayMetrics current();
};

}  // namespace engine
