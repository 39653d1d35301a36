#pragma once
// Everything a platform supplies to a run, in one table: the host fills it from its platform's
// factory and hands it to the Engine, which owns it from then on. Every slot has a headless
// form, so a test or a machine without a device still runs the whole engine. A new platform
// (a browser, say) is one more factory that fills the same table.
#include <memory>
#include <string>

namespace engine {

class AudioBackend;
class Clock;
class HttpTransport;
class RenderBackend;
class SdlWindow;
class WebViewBackend;

struct Backends {
  Backends();
  ~Backends();
  Backends(Backends&&) noexcept;
  Backends& operator=(Backends&&) noexcept;

  // The surface frames are drawn on; null draws nothing (a run of services only).
  std::unique_ptr<RenderBackend> renderer;
  // Null: a HeadlessAudioBackend, made on first use.
  std::unique_ptr<AudioBackend> audio;
  std::unique_ptr<HttpTransport> http;
  std::unique_ptr<WebViewBackend> webView;
  std::unique_ptr<Clock> clock;
  // Every transfer's outcome reaches the game on the frame after its send, the frame waiting
  // in real time for it (headless runs: the same script gives the same frames on any machine).
  bool waitForTransfers = false;
  // True when a real backend could not start and its headless form stands in (no sound card).
  bool degraded = false;
};

// What the game calls itself: it names the default data directory and the HTTP user agent.
struct AppIdentity {
  std::string name = "app";
  std::string version = "0";
};

namespace backends {

// No device at all: `renderer` (may be null), silent audio (made on first use), an HTTP table
// that answers every address "offline", recorded web views and a FrameClock starting at
// `epochSeconds`.
Backends headless(std::unique_ptr<RenderBackend> renderer, long long epochSeconds = 0);

// A desktop machine: the renderer for `window` (see windowRenderer), the sound card (silent,
// with one warning line and `degraded` set, when there is none), libcurl (a finished transfer
// wakes the window's wait), the desktop web view and the system clock. The window shows a plain
// white frame as soon as the renderer is made. When no renderer can draw into the window the
// table is left empty, nothing else started. The window must outlive the table.
Backends desktop(SdlWindow& window, const AppIdentity& identity);

// The renderer of a desktop window, chosen once at start-up: SDL's accelerated renderer where a
// real GPU is present; where there is none (no GPU device, or an OpenGL that only emulates one
// on the CPU) the engine's own rasteriser presenting the changed rectangles through the window
// surface, which loads no OpenGL when no GPU device exists. DOTGAME_RENDERER=accelerated or
// =software overrides the choice. Null, with a log line, when neither can draw.
std::unique_ptr<RenderBackend> windowRenderer(SdlWindow& window);

}  // namespace backends
}  // namespace engine
