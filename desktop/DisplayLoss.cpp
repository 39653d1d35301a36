#include "desktop/DisplayLoss.h"

#include <SDL.h>
#include <unistd.h>

#include <thread>

#include "engine/base/Log.h"

#ifdef DOTGAME_HAS_X11
#include <X11/Xlib.h>
#endif

namespace desktop {
namespace {

#ifdef DOTGAME_HAS_X11
std::function<void()> rescueOnLoss;
std::thread::id mainThread;
XIOErrorHandler previousHandler = nullptr;
bool lost = false;

extern "C" int onDisplayLost(Display*) {
  // A rescue that reached the display after all fails the same way: what it did so far stands.
  if (lost) _exit(1);
  lost = true;
  ENGINE_LOGE("host", "the display was lost (the X server closed the connection): the run ends");
  if (rescueOnLoss && std::this_thread::get_id() == mainThread) rescueOnLoss();
  // Not exit(): the audio and download threads still run, and static destructors would pull
  // their services away under them.
  _exit(1);
}
#endif

}  // namespace

DisplayLoss::DisplayLoss([[maybe_unused]] std::function<void()> rescue) {
#ifdef DOTGAME_HAS_X11
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || SDL_strcmp(driver, "x11") != 0) return;
  // SDL opens libX11 by its soname, so the handler set here is the one its display calls.
  rescueOnLoss = std::move(rescue);
  mainThread = std::this_thread::get_id();
  previousHandler = XSetIOErrorHandler(onDisplayLost);
  hooked_ = true;
#endif
}

DisplayLoss::~DisplayLoss() {
#ifdef DOTGAME_HAS_X11
  if (!hooked_) return;
  XSetIOErrorHandler(previousHandler);
  rescueOnLoss = nullptr;
#endif
}

}  // namespace desktop
