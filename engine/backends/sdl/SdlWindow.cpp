#include "engine/backends/sdl/SdlWindow.h"

#include <SDL.h>

#include <algorithm>
#include <climits>

#include "engine/base/Log.h"

namespace engine {
namespace {
constexpr const char* kTag = "window";
}

namespace {

// Room a window manager takes around a window (a title bar, borders), which the usable bounds
// of the display do not count and SDL can tell only once the window is framed.
constexpr int kDecorationWidth = 16;
constexpr int kDecorationHeight = 48;

bool driverWasAskedFor(const char* driver) {
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  return asked != nullptr && SDL_strstr(asked, driver) != nullptr;
}

// Without a display SDL falls back to drivers that draw nowhere; the game would run unseen.
bool isOffscreenDriver(const char* driver) {
  return driver != nullptr && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
}

void shrinkToUsableBounds(int& width, int& height, int& x, int& y) {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return;
  const int roomWidth = usable.w - kDecorationWidth, roomHeight = usable.h - kDecorationHeight;
  if (roomWidth < 1 || roomHeight < 1 || (width <= roomWidth && height <= roomHeight)) return;
  // The same shape, so the game lays itself out as it would at the asked size.
  const double scale = std::min(double(roomWidth) / width, double(roomHeight) / height);
  width = std::max(1, int(width * scale));
  height = std::max(1, int(height * scale));
  x = usable.x + (usable.w - width) / 2;
  y = usable.y + (usable.h - height + kDecorationHeight) / 2;
}

}  // namespace

std::unique_ptr<SdlWindow> SdlWindow::open(const std::string& title, int width, int height, Sizing sizing) {
  if (!ENGINE_CHECK(width > 0 && height > 0, "SdlWindow::open needs a positive size (got %dx%d)", width, height))
    return nullptr;
  // With no Wayland socket to find, SDL's Wayland probe only prints a complaint of its own.
  if (!SDL_getenv("SDL_VIDEODRIVER") && !SDL_getenv("XDG_RUNTIME_DIR") && !SDL_getenv("WAYLAND_DISPLAY"))
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm,offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    ENGINE_LOGE(kTag, "no display (%s); use --headless to run without a window", SDL_GetError());
    return nullptr;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (isOffscreenDriver(driver) && !driverWasAskedFor(driver)) {
    ENGINE_LOGE(kTag, "no display; use --headless to run without a window");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  int x = int(SDL_WINDOWPOS_CENTERED), y = int(SDL_WINDOWPOS_CENTERED);
  if (sizing == Sizing::FitDisplay) shrinkToUsableBounds(width, height, x, y);
  const Uint32 flags = SDL_WINDOW_SHOWN | (sizing == Sizing::Fixed ? 0u : Uint32{SDL_WINDOW_RESIZABLE});
  SDL_Window* window = SDL_CreateWindow(title.c_str(), x, y, width, height, flags);
  if (!window) {
    ENGINE_LOGE(kTag, "cannot open a %dx%d window: %s", width, height, SDL_GetError());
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
  fullscreen_ = on;
}

WindowRect SdlWindow::frameRect() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  if (w <= 0 || h <= 0) return {0, 0, frameWidth_, frameHeight_};
  // Scale to fit, keeping the aspect the game laid itself out for.
  const double scale = std::min(double(w) / frameWidth_, double(h) / frameHeight_);
  const int fw = std::max(1, int(frameWidth_ * scale + 0.5)), fh = std::max(1, int(frameHeight_ * scale + 0.5));
  return {(w - fw) / 2, (h - fh) / 2, fw, fh};
}

void SdlWindow::toFrame(int windowX, int windowY, float& x, float& y) const {
  const WindowRect rect = frameRect();
  x = float(double(windowX - rect.x) * frameWidth_ / rect.width);
  y = float(double(windowY - rect.y) * frameHeight_ / rect.height);
}

bool SdlWindow::waitForEvent(double seconds) {
  // SDL takes whole milliseconds in an int; anything longer than it holds is as good as forever.
  const int milliseconds = seconds * 1000 < INT_MAX ? std::max(1, static_cast<int>(seconds * 1000)) : -1;
  return SDL_WaitEventTimeout(nullptr, milliseconds) == 1;
}

void SdlWindow::wake() {
  SDL_Event event{};
  event.type = SDL_USEREVENT;
  SDL_PushEvent(&event);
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
          events.push_back(out);
        } else if (event.window.event == SDL_WINDOWEVENT_MINIMIZED && !minimised_) {
          // The finger is gone; the engine cancels it where it last was when the app leaves.
          pointerDown_ = false;
          minimised_ = true;
          events.push_back({WindowEvent::Kind::Minimised});
        } else if ((event.window.event == SDL_WINDOWEVENT_RESTORED || event.window.event == SDL_WINDOWEVENT_SHOWN ||
                    event.window.event == SDL_WINDOWEVENT_MAXIMIZED) &&
                   minimised_) {
          minimised_ = false;
          events.push_back({WindowEvent::Kind::Restored});
        }
        break;
      case SDL_KEYUP:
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
