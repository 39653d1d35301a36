#include "desktop/Host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "Entry.h"
#include "desktop/DisplayLoss.h"
#include "desktop/GameLibrary.h"
#include "desktop/HeadlessDevice.h"
#include "desktop/HostDevice.h"
#include "desktop/StopSignals.h"
#include "desktop/WindowDevice.h"
#include "engine/app/Engine.h"
#include "engine/backends/desktop/CurlHttpTransport.h"
#include "engine/backends/headless/DeferredRenderBackend.h"
#include "engine/backends/sdl/SdlWindow.h"
#include "engine/base/Log.h"
#include "engine/files/FileSystem.h"
#include "engine/net/HttpClient.h"
#include "engine/platform/Clock.h"
#include "engine/render/SoftwareRenderBackend.h"
#include "engine/textures/TextureCache.h"
#include "host/FramePacer.h"
#include "host/GameStart.h"
#include "host/Input.h"

namespace desktop {
namespace {

constexpr const char* kTag = "host";
// A script holds a few events a second of play; one far past this is not one of ours, and it is
// read whole before it is parsed.
constexpr uintmax_t kMaxScriptBytes = uintmax_t{64} << 20;
// Script times are compared with accumulated frame time, which drifts by rounding.
constexpr double kTimeSlack = 1e-6;

// The pointer types of the functions themselves: calling through any other type is undefined.
using ListFunction = decltype(&dotgame_list_pictures);

}  // namespace

Host::Host(Options options, std::string executableDir)
    : options_(std::move(options)), executableDir_(std::move(executableDir)) {}

bool Host::loadScript() {
  if (options_.scriptPath.empty()) return true;
  std::error_code error;
  std::ifstream in(options_.scriptPath, std::ios::binary);
  // A directory opens as a stream on Linux; only a regular file is a script.
  if (!std::filesystem::is_regular_file(options_.scriptPath, error) || !in) {
    ENGINE_LOGE(kTag, "%s: cannot read the script", options_.scriptPath.c_str());
    return false;
  }
  const auto tooLong = [&](uintmax_t size) {
    ENGINE_LOGE(kTag, "%s: %ju bytes, over the limit of %ju for a script", options_.scriptPath.c_str(), size,
                kMaxScriptBytes);
    return false;
  };
  const uintmax_t size = std::filesystem::file_size(options_.scriptPath, error);
  if (!error && size > kMaxScriptBytes) return tooLong(size);
  // Read in pieces up to the limit, so a file that grows meanwhile is not read past it either.
  std::string text;
  char piece[1 << 16];
  while (in.read(piece, sizeof piece) || in.gcount() > 0) {
    text.append(piece, static_cast<size_t>(in.gcount()));
    if (text.size() > kMaxScriptBytes) return tooLong(text.size());
  }
  if (in.bad()) {
    ENGINE_LOGE(kTag, "%s: cannot read the script", options_.scriptPath.c_str());
    return false;
  }
  std::string parseError;
  if (!Script::parse(text, options_.scriptPath, script_, parseError)) {
    ENGINE_LOGE(kTag, "%s", parseError.c_str());
    return false;
  }
  return true;
}

std::string Host::assetRoot() const {
  if (options_.assetsDir) return *options_.assetsDir;
  std::error_code error;
  const std::string beside = executableDir_ + "/assets";
  if (std::filesystem::is_directory(beside, error)) return beside;
  const std::string installed = executableDir_ + "/../share/dotgame";
  if (std::filesystem::is_directory(installed, error)) return installed;
  ENGINE_LOGW(kTag, "no asset directory at %s or %s; pass --assets DIR", beside.c_str(), installed.c_str());
  return beside;
}

int Host::run() {
  // A bad script or asset directory stops the run before anything of the game starts.
  if (!loadScript()) return kBadInput;
  std::error_code error;
  if (options_.assetsDir && !std::filesystem::is_directory(*options_.assetsDir, error)) {
    ENGINE_LOGE(kTag, "--assets %s: no such directory", options_.assetsDir->c_str());
    return kBadInput;
  }

  GameLibrary game;
  if (!game.load()) return kFailed;

  if (options_.listPictures) {
    auto list = reinterpret_cast<ListFunction>(game.symbol("dotgame_list_pictures"));
    if (!list) {
      ENGINE_LOGE(kTag, "%s has no dotgame_list_pictures: this game cannot list its pictures", game.path().c_str());
      return kFailed;
    }
    return list();
  }
  auto entry = reinterpret_cast<host::EntryFunction>(game.symbol("dotgame_android_app_init"));
  if (!entry) {
    ENGINE_LOGE(kTag, "%s has no entry function dotgame_android_app_init", game.path().c_str());
    return kFailed;
  }

  // The window outlives the engine, which owns the backend drawing into it.
  std::unique_ptr<engine::SdlWindow> window;
  std::unique_ptr<HostDevice> device;
  const engine::AppIdentity identity = host::identity();
  engine::Backends backends;
  if (options_.headless) {
    // Rasterised only when a screenshot is taken: scripted runs step many frames and look at few.
    // Headless runs need repeatable clocks; without an epoch they start from now.
    backends = engine::backends::headless(
        std::make_unique<engine::DeferredRenderBackend>(
            std::make_unique<engine::SoftwareRenderBackend>(options_.width, options_.height)),
        options_.epochSeconds.value_or(static_cast<int64_t>(std::time(nullptr))));
    // Scripted runs fetch from real (loopback) servers, each outcome on the frame after its send.
    backends.http = std::make_unique<engine::CurlHttpTransport>(engine::HttpClientLimits{},
                                                                identity.name + "/" + identity.version);
    backends.waitForTransfers = true;
    device = std::make_unique<HeadlessDevice>();
  } else {
    // The default size gives way to a smaller screen; a size asked for is kept.
    window = engine::SdlWindow::open(identity.name, options_.width, options_.height,
                                     options_.sizeGiven ? engine::SdlWindow::Sizing::Resizable
                                                        : engine::SdlWindow::Sizing::FitDisplay);
    if (window) backends = engine::backends::desktop(*window, identity);
    if (!backends.renderer) return kFailed;  // the window or the renderer said why, before any service spoke
    if (options_.epochSeconds) backends.clock = std::make_unique<engine::FrameClock>(*options_.epochSeconds);
    device = std::make_unique<WindowDevice>(*window);
  }

  engine::Engine engine(std::move(backends), identity);
  // Hooked once the renderer exists, since SDL may set Xlib's handlers while it makes one.
  // What needs no display is saved: the state and the store; the screenshot last, as with the
  // accelerated renderer reading the frame back needs the server that is gone.
  DisplayLoss displayLoss([this, &engine] {
    if (!options_.statePath.empty()) engine.writeStateFile(options_.statePath);
    engine.closeStore();
    if (!options_.screenshotPath.empty()) engine.writeScreenshot(options_.screenshotPath);
  });
  if (window) {
    // A window waits between frames: time to decode the next picture before it is dealt.
    engine::TextureCache::instance().setPrefetching(true);
    // Pictures larger than the screen are kept at the size they are drawn.
    engine::TextureCache::instance().setCoverSize(window->frameWidth(), window->frameHeight());
  }
  host::prepare({assetRoot(),
                 options_.dataDir ? *options_.dataDir : engine::FileSystem::defaultWritableDir(identity.name),
                 options_.locale.value_or("")});
  if (!host::launch(engine, entry, game.path())) return kFailed;
  return loop(engine, *device);
}

bool Host::deliverDueEvents(engine::Engine& engine) {
  while (nextEvent_ < script_.size() && script_[nextEvent_].time <= engine.time() + kTimeSlack) {
    const ScriptEvent& event = script_[nextEvent_++];
    engine::WindowEvent input;
    if (asInput(event, input)) {
      host::deliver(engine, input);
      continue;
    }
    switch (event.verb) {
      case ScriptVerb::State:
        if (!engine.writeStateFile(event.file)) writeFailed_ = true;
        break;
      case ScriptVerb::Screenshot:
        if (!engine.writeScreenshot(event.file)) writeFailed_ = true;
        break;
      case ScriptVerb::Quit: return false;
      default: break;
    }
  }
  return true;
}

namespace {

// DOTGAME_FRAME_LOG=FILE: one line per frame, its start on the monotonic clock and its length
// (both in ns), for the window benchmark.
class FrameLog {
 public:
  FrameLog() {
    const char* path = std::getenv("DOTGAME_FRAME_LOG");
    if (path && *path) file_ = std::fopen(path, "w");
    // Line by line: whoever watches the file sees each frame as soon as it has run.
    if (file_) std::setvbuf(file_, nullptr, _IOLBF, 0);
  }
  ~FrameLog() {
    if (file_) std::fclose(file_);
  }
  FrameLog(const FrameLog&) = delete;
  FrameLog& operator=(const FrameLog&) = delete;
  template <typename Step>
  void time(Step&& step) {
    if (!file_) return step();
    const auto start = std::chrono::steady_clock::now();
    step();
    const auto end = std::chrono::steady_clock::now();
    std::fprintf(file_, "%lld %lld\n", static_cast<long long>(start.time_since_epoch().count()),
                 static_cast<long long>((end - start).count()));
    std::fflush(file_);
  }

 private:
  FILE* file_ = nullptr;
};

}  // namespace

int Host::loop(engine::Engine& engine, HostDevice& device) {
  // Without --frames a script's last line ends the run; with it, the count does.
  const bool endsWithScript = !options_.scriptPath.empty() && !options_.frames;
  long frames = 0;
  FrameLog frameLog;
  // A stop signal ends whatever the main thread waits for: the window's next event, or a
  // headless frame's wait for a download from a server that may never answer.
  StopSignals::Watch watch([&engine, &device] {
    engine.http().interruptWaits();
    device.wake();
  });
  device.setWokenBySignals(watch.active());
  const auto now = [] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };
  host::FramePacer pacer(options_.headless ? host::FramePacer::Mode::Stepped : host::FramePacer::Mode::RealTime,
                         now());
  while (!StopSignals::received()) {
    const std::vector<engine::WindowEvent> input = device.pollInput();
    if (host::returnsToForeground(input)) pacer.restart(now());
    const host::FramePacer::Steps steps = pacer.begin(now(), engine.frameInterval());
    if (steps.slept > 0) engine.passIdleTime(steps.slept);
    if (!host::deliver(engine, input) || !deliverDueEvents(engine)) break;
    frameLog.time([&] { engine.frame(steps.frame); });
    ++frames;
    if (engine.programEnded()) break;
    if (options_.frames && frames >= *options_.frames) break;
    if (endsWithScript && nextEvent_ >= script_.size()) break;
    const double nextLine =
        nextEvent_ < script_.size() ? script_[nextEvent_].time - engine.time() : host::FramePacer::kNever;
    device.wait(pacer.next(engine, nextLine), engine.frameInterval());
  }
  if (!options_.statePath.empty() && !engine.writeStateFile(options_.statePath)) writeFailed_ = true;
  if (!options_.screenshotPath.empty() && !engine.writeScreenshot(options_.screenshotPath)) writeFailed_ = true;
  return writeFailed_ ? kFailed : kOk;
}

}  // namespace desktop
