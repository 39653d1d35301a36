#pragma once
// The game's application object. Exactly one per process: constructing it registers it as the
// process's application (the host finds it through Application::instance()). The engine never
// deletes it.
namespace engine {

class Application {
 public:
  Application();
  virtual ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  static Application* instance();

  // Once, at start; false aborts the launch.
  virtual bool onLaunch() = 0;
  // Each time the app leaves / returns to the foreground.
  virtual void onEnterBackground() = 0;
  virtual void onEnterForeground() = 0;
};

}  // namespace engine
