#pragma once
// The X server going away under the window (the desktop closing) is an I/O error that Xlib
// only survives by ending the process: its default handler exits at once with status 1, and a
// handler of our own must not return into the failing call either (SDL and the GL driver would
// go on with replies that never came). While a DisplayLoss lives, that end is made orderly as
// far as it can be: one E line saying the display was lost, `rescue` (the state written, the
// store closed), then exit status 1. Main thread only.
#include <functional>

namespace desktop {

class DisplayLoss {
 public:
  // Hooks Xlib when the window's video driver is X11 (otherwise does nothing). `rescue` runs on
  // the main thread inside the Xlib call that found the connection gone; the display must not
  // be used there. A loss seen on another thread skips it, since the main thread is busy.
  explicit DisplayLoss(std::function<void()> rescue);
  // Puts back the handler that was there before.
  ~DisplayLoss();
  DisplayLoss(const DisplayLoss&) = delete;
  DisplayLoss& operator=(const DisplayLoss&) = delete;

 private:
  bool hooked_ = false;
};

}  // namespace desktop
