/*
 * Opens a resizable SDL window around a frame whose size stays as given to open, and turns SDL's
 * events into the engine's own. frameRect fits the frame into the window's present size, and
 * toFrame uses that rectangle to bring mouse positions back to frame pixels. pollEvents empties
 * SDL's queue; the pointer, minimised and full screen states it consults outlast the call, so a
 * press in one call can end in a later one.
 */
#include "engine/render/SdlWindow.h"

#include <SDL.h>

#include <algorithm>

#include "engine/base/Log.h"

namespace engine {
namespace {
constexpr const char* kTag = "window";
}

std::unique_ptr<SdlWindow> SdlWindow::open(const std::string& title, int width, int height) {
  if (!ENGINE_CHECK(width > 0 && height > 0, "SdlWindow::open needs a positive size (got %dx%d)", width, height))
    return nullptr;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    ENGINE_LOGE(kTag, "cannot start video: %s", SDL_GetError());
    return nullptr;
  }
  SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                        SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
  if (!window) {
    ENGINE_LOGE(kTag, "cannot open a %dx%d window: %s", width, height, SDL_GetError());
    // No SdlWindow exists yet whose destructor would do this. SDL counts subsystem starts, so each
    // successful one needs its own quit.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  return std::unique_ptr<SdlWindow>(new SdlWindow(window, width, height));
}

SdlWindow::SdlWindow(SDL_Window* window, int width, int height)
    : window_(window), frameWidth_(width), frameHeight_(height) {}

SdlWindow::~SdlWindow() {
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlWindow::setFullscreen(bool on) {
  if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    ENGINE_LOGE(kTag, "cannot %s full screen: %s", on ? "enter" : "leave", SDL_GetError());
    return;
  }
  // Changed only on success, so after a failure the next F11 tries the same switch again.
  fullscreen_ = on;
}

WindowRect SdlWindow::frameRect() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  // With no usable size the frame counts as unscaled at the origin, and toFrame passes positions
  // on unchanged.
  if (w <= 0 || h <= 0) return {0, 0, frameWidth_, frameHeight_};
  // Scale to fit, keeping the aspect the game laid itself out for.
  const double scale = std::min(double(w) / frameWidth_, double(h) / frameHeight_);
  // An 800x600 frame in a 1920x1080 window: scale min(2.4, 1.8) = 1.8, so 1440x1080 at x = 240. At
  // least 1 each way, since toFrame divides by them.
  const int fw = std::max(1, int(frameWidth_ * scale + 0.5)), fh = std::max(1, int(frameHeight_ * scale + 0.5));
  return {(w - fw) / 2, (h - fh) / 2, fw, fh};
}

void SdlWindow::toFrame(int windowX, int windowY, float& x, float& y) const {
  const WindowRect rect = frameRect();
  // In that example window x 960 gives (960 - 240) * 800 / 1440 = 400. Nothing is clamped:
  // positions in the bars beside the frame fall outside it.
  x = float(double(windowX - rect.x) * frameWidth_ / rect.width);
  y = float(double(windowY - rect.y) * frameHeight_ / rect.height);
}

std::vector<WindowEvent> SdlWindow::pollEvents() {
  std::vector<WindowEvent> events;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    WindowEvent out{WindowEvent::Kind::Close};
    switch (event.type) {
      case SDL_QUIT:
        events.push_back(out);
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) exposed_ = true;
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          // SDL also sends SDL_QUIT when the last window closes, so one click may yield two Close
          // events.
          events.push_back(out);
        } else if (event.window.event == SDL_WINDOWEVENT_MINIMIZED && !minimised_) {
          // The cancel goes out before Minimised and clears the press, so a later release gives no
          // PointerUp.
          if (pointerDown_) {
            pointerDown_ = false;
            events.push_back({WindowEvent::Kind::PointerCancel, -1, -1});
          }
          minimised_ = true;
          events.push_back({WindowEvent::Kind::Minimised});
        } else if ((event.window.event == SDL_WINDOWEVENT_RESTORED || event.window.event == SDL_WINDOWEVENT_SHOWN ||
                    event.window.event == SDL_WINDOWEVENT_MAXIMIZED) &&
                   minimised_) {
          // Several of these events may report one return; clearing the flag lets only the first
          // through.
          minimised_ = false;
          events.push_back({WindowEvent::Kind::Restored});
        }
        break;
      case SDL_KEYUP:
        // Taken on release, so a held key's repeats give one Back.
        if (event.key.keysym.sym == SDLK_ESCAPE || event.key.keysym.sym == SDLK_AC_BACK)
          events.push_back({WindowEvent::Kind::Back});
        break;
      case SDL_KEYDOWN:
        if (event.key.keysym.sym == SDLK_F11 && !event.key.repeat) setFullscreen(!fullscreen_);
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT && !pointerDown_) {
          pointerDown_ = true;
          out.kind = WindowEvent::Kind::PointerDown;
          toFrame(event.button.x, event.button.y, out.x, out.y);
          events.push_back(out);
        }
        break;
      case SDL_MOUSEMOTION:
        if (pointerDown_) {
          out.kind = WindowEvent::Kind::PointerMove;
          toFrame(event.motion.x, event.motion.y, out.x, out.y);
          events.push_back(out);
        }
        break;
      case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT && pointerDown_) {
          pointerDown_ = false;
          out.kind = WindowEvent::Kind::PointerUp;
          toFrame(event.button.x, event.button.y, out.x, out.y);
          events.push_back(out);
        }
        break;
      default:
        break;
    }
  }
  return events;
}

}  // namespace engine
