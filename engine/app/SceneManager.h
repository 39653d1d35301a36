#pragma once
// The screen metrics and the running scene. Main thread only.
//
// Metrics: the frame size is the render backend's surface in pixels. With the fixed-height
// policy the scale from points to pixels is frame height / design height, the visible height
// is the design height and the visible width is frame width / scale rounded up to a whole
// point; the visible origin is (0, 0). Before a design resolution is set, one point is one
// pixel and the visible size is the frame size.
#include <string>

#include "engine/base/Ref.h"
#include "engine/math/Size.h"
#include "engine/render/DisplayMetrics.h"
#include "engine/math/Vec2.h"

namespace engine {

class RenderBackend;
class Scene;
class SlideInTransition;

enum class ResolutionPolicy { FixedHeight };

class SceneManager {
 public:
  static SceneManager& instance();

  SceneManager();
  ~SceneManager();
  SceneManager(const SceneManager&) = delete;
  SceneManager& operator=(const SceneManager&) = delete;

  // --- Drawing view -----------------------------------------------------------------------
  // The host attaches the render backend it drew with (null detaches).
  void attachDrawingView(RenderBackend* backend);
  bool hasDrawingView() const { return backend_ != nullptr; }
  // The game asks for a view when none is attached. The engine cannot open one by itself:
  // without an attached backend this logs and returns false; with one it only records the title.
  bool createDrawingView(const std::string& title);
  const std::string& drawingViewTitle() const { return title_; }
  RenderBackend* renderBackend() const { return backend_; }

  // --- Metrics ----------------------------------------------------------------------------
  Size frameSize() const;
  void setDesignResolution(float width, float height, ResolutionPolicy policy);
  Size designResolution() const { return design_; }
  Size visibleSize() const;
  Vec2 visibleOrigin() const { return {}; }
  // Pixels per point.
  float pointsToPixels() const;
  // The visible size of a frame under a fixed-height design resolution.
  static Size fixedHeightVisibleSize(Size frame, float designHeight);

  // A texture's size in points is its size in pixels divided by this factor (default 1).
  void setContentScaleFactor(float factor);
  float contentScaleFactor() const { return contentScale_; }
  // The metrics the nodes and textures read (DisplayMetrics::current()).
  DisplayMetrics metrics() const { return {visibleSize(), contentScale_, backend_}; }

  void setStatsShown(bool shown) { statsShown_ = shown; }
  bool isStatsShown() const { return statsShown_; }
  // Seconds per frame the game asks for (default 1/60).
  void setFrameInterval(double seconds);
  double frameInterval() const { return frameInterval_; }

  // --- Frame loop -------------------------------------------------------------------------
  // While stopped no frame is drawn and no scheduled callback or action advances.
  void startFrameLoop() { loopRunning_ = true; }
  void stopFrameLoop() { loopRunning_ = false; }
  bool isFrameLoopRunning() const { return loopRunning_; }
  // Stops the frame loop for good; the host ends the program after the current frame.
  void endProgram();
  bool isProgramEnded() const { return ended_; }

  // --- Scenes -----------------------------------------------------------------------------
  // Retains `scene` and makes it the running scene at once (it enters now). Refused when a
  // scene already runs.
  void runFirstScene(Scene* scene);
  // Retains `scene`; it replaces the running scene in the frame's scene-change step, after
  // the scheduler and actions and before drawing. A SlideInTransition slides its scene in;
  // anything else switches at once (the old scene leaves and is cleaned up).
  void replaceScene(Scene* scene);
  // The scene being drawn (a transition while one runs); null before the first.
  Scene* runningScene() const { return running_.get(); }
  bool isTransitionRunning() const;
  // False while a transition runs: touches are then dropped.
  bool isInputEnabled() const { return !isTransitionRunning(); }

  // Engine use: carries out a pending replacement and ends a finished transition.
  void applyPendingScene();
  // Engine use: the running scene leaves and everything is released; metrics back to defaults.
  void shutdown();

 private:
  void switchTo(Ref<Scene> scene);
  // Cuts the running slide short: its incoming scene runs, and the transition is let go.
  void endTransition(SlideInTransition& transition);

  RenderBackend* backend_ = nullptr;
  std::string title_;
  Size design_;
  float contentScale_ = 1;
  bool statsShown_ = false;
  double frameInterval_ = 1.0 / 60.0;
  bool loopRunning_ = true;
  bool ended_ = false;
  Ref<Scene> running_;
  Ref<Scene> pending_;
};

}  // namespace engine
