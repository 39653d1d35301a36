#pragma once
// The desktop window: its title, its size, full screen and the event pump that turns SDL's
// events into what the host needs (one mouse button as one finger, Escape, minimise, close).
// The frame keeps the size the window opened with; in full screen it is scaled to fit and
// centred, and pointer positions are mapped back into frame pixels. Main thread only.
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;

namespace engine {

struct WindowEvent {
  enum class Kind { PointerDown, PointerMove, PointerUp, PointerCancel, Back, Minimised, Restored, Close };
  Kind kind;
  float x = 0, y = 0;  // pointer kinds: frame pixels, origin top left, y down
};

// Where the frame lies in the window, in window pixels.
struct WindowRect {
  int x, y, width, height;
};

class SdlWindow {
 public:
  // How the window's size may change once it is open.
  enum class Sizing {
    Resizable,   // the user resizes it; the frame is scaled to fit
    FitDisplay,  // the same, and a window larger than the display's usable area, less room for a
                 // title bar, is made smaller with the same shape; frameWidth/frameHeight say the size
    Fixed,       // never: a page's canvas, which the page scales itself
  };
  // Null, with one log line under "window", when there is no display (SDL's video cannot start,
  // or only its off-screen drivers can and SDL_VIDEODRIVER did not ask for them) or the window
  // cannot be made.
  static std::unique_ptr<SdlWindow> open(const std::string& title, int width, int height,
                                         Sizing sizing = Sizing::Resizable);
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  SDL_Window* handle() const { return window_; }
  int frameWidth() const { return frameWidth_; }
  int frameHeight() const { return frameHeight_; }

  bool fullscreen() const { return fullscreen_; }
  void setFullscreen(bool on);

  // Drains SDL's queue. F11 toggles full screen here and yields nothing; a press of the left
  // button and moves while it is held become one finger. Minimising lets go of the finger (the
  // engine cancels it on leaving the foreground): no release follows.
  std::vector<WindowEvent> pollEvents();
  // Returns when an event is queued (true) or after `seconds` (false), whichever comes first;
  // the event stays queued for pollEvents. Infinite seconds: until an event.
  bool waitForEvent(double seconds);
  // Ends a waitForEvent under way (or the next one) with an event pollEvents passes over.
  // Callable from any thread while the window lives.
  void wake();

  // The frame's place in the window now: the largest centred rectangle of the frame's aspect.
  WindowRect frameRect() const;

  // Whether the window was uncovered since the last call, so that what it shows must be put
  // back whole.
  bool takeExposed() {
    const bool exposed = exposed_;
    exposed_ = false;
    return exposed;
  }

 private:
  SdlWindow(SDL_Window* window, int width, int height);
  void toFrame(int windowX, int windowY, float& x, float& y) const;

  SDL_Window* window_;
  int frameWidth_;
  int frameHeight_;
  bool fullscreen_ = false;
  bool pointerDown_ = false;
  bool minimised_ = false;
  bool exposed_ = false;
};

}  // namespace engine
