#include "web/WebHost.h"

#include <emscripten.h>
#include <emscripten/eventloop.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <optional>
#include <string>

#include "engine/app/Engine.h"
#include "engine/backends/browser/BrowserBackends.h"
#include "engine/backends/browser/BrowserStore.h"
#include "engine/backends/browser/DeferredAudioBackend.h"
#include "engine/backends/sdl/SdlRenderBackend.h"
#include "engine/backends/sdl/SdlWindow.h"
#include "engine/base/JsonWriter.h"
#include "engine/base/Log.h"
#include "engine/files/FileSystem.h"
#include "engine/render/RenderBackend.h"
#include "engine/textures/TextureCache.h"
#include "host/GameStart.h"
#include "host/Input.h"

extern "C" {
int web_assets_install(const char* root, const char* indexPath);
void web_assets_ahead(const char* list);
int web_frame_width();
int web_frame_height();
void web_language(char* buffer, int size);
void web_watch_back();
void web_watch_input();
void web_page_event(const char* name, double value);
}

namespace web {
namespace {

constexpr const char* kTag = "host";
// Where the page's files are: the data preloaded into the module, and the writable directory
// whose store is kept in the browser's storage.
constexpr const char* kAssetRoot = "/assets";
constexpr const char* kWritableDir = "/data/";
constexpr const char* kStoreFile = "/data/store.sqlite3";
// The list of the assets that are not in the data package but fetched when needed.
constexpr const char* kOnDemandList = "/assets/on-demand.json";
// The interface files that are not in the data package, fetched while the splash shows.
constexpr const char* kEarlyList = "early.txt";
// The list names a few dozen files; anything near this is not ours.
constexpr size_t kEarlyListMaxBytes = 64 * 1024;
// How often the game is asked what it needs next (frames).
constexpr long kAheadInterval = 30;
// The font only the parental gate writes with is fetched ahead once the child has played a while.
constexpr double kFontAheadMs = 10000;
// While only slow actions move, frames come this far apart: the first animation frame at least
// this long after the last one that ran a frame (less a margin for the display's jitter), so
// every third one at 60 Hz, every sixth at 120 Hz. The dot's pulse then grows by about one
// pixel at its edge from one frame to the next; at 30 a second the browser's CPU on the idle
// play screen was only just below half of what it is at 60, at 20 it is about a third.
constexpr double kSlowFrameMs = 1000.0 / 20.0;
constexpr double kDisplayJitterMs = 4.0;
// How many frames the frame log keeps.
constexpr size_t kLoggedFrames = 1024;

WebHost* currentHost = nullptr;
constexpr double kNever = host::FramePacer::kNever;

double seconds() { return emscripten_get_now() / 1000.0; }

EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* event, void*) {
  if (currentHost) currentHost->visibilityChanged(event->hidden);
  return EM_FALSE;
}

}  // namespace

WebHost::WebHost() : pacer_(host::FramePacer::Mode::RealTime, seconds()) { currentHost = this; }

WebHost::~WebHost() {
  if (animationFrame_) emscripten_cancel_animation_frame(animationFrame_);
  if (timer_) emscripten_clear_timeout(timer_);
  if (audioTimer_) emscripten_clear_timeout(audioTimer_);
  audio_ = nullptr;
  engine_.reset();
  window_.reset();
  if (currentHost == this) currentHost = nullptr;
}

WebHost* WebHost::current() { return currentHost; }

bool WebHost::start() {
  web_page_event("main", emscripten_get_now());
  if (!engine::BrowserStore::install(kWritableDir, kStoreFile)) ENGINE_LOGW(kTag, "settings last for this visit only");

  // The game lays itself out once, for a landscape screen at least 4:3 wide: the window's long
  // side across, its short side up, no taller than 3/4 of the width, in the device's pixels
  // (the page chooses them). The canvas keeps that size; the page scales it to fit the window,
  // whichever way the tablet is held.
  int width = web_frame_width(), height = web_frame_height();
  // The page's canvas is the one display; naming it keeps the desktop's display probe away.
  setenv("SDL_VIDEODRIVER", "emscripten", 0);
  if (width < 64 || height < 64) width = 1280, height = 768;
  if (height > width) std::swap(width, height);
  height = std::min(height, width * 3 / 4);
  const engine::AppIdentity identity = host::identity();
  window_ = engine::SdlWindow::open(identity.name, width, height, engine::SdlWindow::Sizing::Fixed);
  std::unique_ptr<engine::RenderBackend> renderer;
  if (window_) renderer = engine::SdlRenderBackend::create(*window_, engine::SdlRenderBackend::Target::Window);
  if (!renderer) {
    ENGINE_LOGE(kTag, "no WebGL canvas could be made");
    return false;
  }
  web_page_event("webgl", emscripten_get_now());
  engine::Backends table = engine::backends::browser(std::move(renderer));
  audio_ = dynamic_cast<engine::DeferredAudioBackend*>(table.audio.get());
  engine_ = std::make_unique<engine::Engine>(std::move(table), identity);
  if (!web_assets_install(kAssetRoot, kOnDemandList)) ENGINE_LOGW(kTag, "no list of assets fetched on demand");
  char language[64] = {};
  web_language(language, sizeof language);
  host::prepare({kAssetRoot, kWritableDir, language});

  web_page_event("services", emscripten_get_now());

  // The pictures the game would decode ahead (the first deal's, during the splash) are fetched
  // ahead instead: there are no threads to decode on, and on a slow connection their download
  // is what the play scene would wait for. Each name may lie under any search path.
  engine::TextureCache::instance().setFetchAhead([](const std::string& name) {
    std::string list = name + "\n";
    for (const std::string& path : engine::FileSystem::instance().searchPaths()) list += path + "/" + name + "\n";
    web_assets_ahead(list.c_str());
  });
  if (!host::launch(*engine_, &dotgame_android_app_init, "the page's module")) return false;
  web_page_event("launched", emscripten_get_now());
  // After the first deal's pictures, before the spoken numbers the first frame asks for.
  engine::FileSystem& files = engine::FileSystem::instance();
  if (std::optional<std::string> early = files.readText(kEarlyList, kEarlyListMaxBytes, "list of early files"))
    web_assets_ahead(early->c_str());
  emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, onVisibility);
  web_watch_back();
  web_watch_input();
  emscripten_set_timeout([](void*) { web_assets_ahead("system-fonts/"); }, kFontAheadMs, nullptr);
  pacer_.restart(seconds());
  wake(kStart);
  return true;
}

int WebHost::animationFrame(double time, void* host) {
  auto* self = static_cast<WebHost*>(host);
  self->animationFrame_ = 0;
  // Paced, and nothing else asked for a frame: this animation frame passes unused. No frame
  // runs, so nothing is drawn and the browser has nothing new to compose.
  if (self->reasons_ == kPaced && time - self->lastAnimationFrame_ < kSlowFrameMs - kDisplayJitterMs) {
    self->requestFrame();
    return EM_FALSE;
  }
  self->lastAnimationFrame_ = time;
  self->frame();
  return EM_FALSE;  // one frame a request: scheduleNext asks for the next
}

void WebHost::timerFired(void* host) {
  auto* self = static_cast<WebHost*>(host);
  self->timer_ = 0;
  self->wake(kTimer);
}

void WebHost::wake(unsigned reasons) {
  if (ended_ || !engine_) return;
  reasons_ |= reasons ? reasons : kOther;
  if (animationFrame_) return;
  if (timer_) emscripten_clear_timeout(timer_);
  timer_ = 0;
  requestFrame();
}

void WebHost::requestFrame() { animationFrame_ = emscripten_request_animation_frame(animationFrame, this); }

double WebHost::secondsUntilFrameNeeded() const {
  return engine_ ? engine_->secondsUntilFrameNeeded() : std::numeric_limits<double>::infinity();
}

void WebHost::scheduleNext() {
  if (ended_) return logNext("end", kNever);
  // Woken during the frame (a download finished in it): that frame comes next.
  if (animationFrame_) return logNext("frame", 0);
  const host::FramePacer::Next next = pacer_.next(*engine_);
  switch (next.kind) {
    case host::FramePacer::Next::Kind::Frame:
      reasons_ |= next.paced ? kPaced : next.seconds == 0 ? kMoving : kTimer;
      requestFrame();
      return logNext(next.paced ? "paced" : "frame", next.seconds);
    // Asleep: nothing is drawn until a wake-up. A hidden tab or a stopped loop waits for its input.
    case host::FramePacer::Next::Kind::Wait: return logNext("wait", kNever);
    case host::FramePacer::Next::Kind::Sleep:
      timer_ = emscripten_set_timeout(timerFired, next.seconds * 1000.0, this);
      return logNext("sleep", next.seconds);
  }
}

void WebHost::logNext(const char* next, double wait) {
  if (log_.empty()) return;
  log_.back().next = next;
  log_.back().wait = wait;
}

void WebHost::frame() {
  const double now = seconds();
  if (log_.size() == kLoggedFrames) log_.pop_front();
  log_.push_back({frames_ + 1, now * 1000.0, reasons_, "frame", 0});
  reasons_ = 0;
  // The time slept passes before any input (a late timer in a throttled tab skips nothing).
  const host::FramePacer::Steps steps = pacer_.begin(now, engine_->frameInterval());
  if (steps.slept > 0) engine_->passIdleTime(steps.slept);
  for (; backPending_ > 0; --backPending_) {
    host::deliver(*engine_, engine::WindowEvent{engine::WindowEvent::Kind::Back});
  }
  // The tab's visibility stands for minimising (visibilityChanged); a page cannot be closed
  // from inside, so a Close from the canvas ends nothing.
  host::deliver(*engine_, window_->pollEvents());
  if (frames_ % kAheadInterval == 0) web_assets_ahead(dotgame_upcoming_assets());
  if (audio_) audio_->startArrived();
  ++frames_;
  const double started = emscripten_get_now();
  engine_->frame(steps.frame);
  const double cost = emscripten_get_now() - started;
  frameCostSum_ += cost;
  frameCostMax_ = std::max(frameCostMax_, cost);
  ++frameCostCount_;
  if (!firstFrameShown_) {
    firstFrameShown_ = true;
    web_page_event("first-frame", emscripten_get_now());
    // In a task of its own, after the browser has taken this frame to the screen.
    if (audio_) {
      audioTimer_ = emscripten_set_timeout([](void* self) {
        auto* host = static_cast<WebHost*>(self);
        host->audioTimer_ = 0;
        if (host->audio_) host->audio_->openOutput();
      }, 0, this);
    }
  }
  if (engine_->programEnded()) {
    ended_ = true;
    web_page_event("ended", 0);
    return;
  }
  scheduleNext();
}

void WebHost::visibilityChanged(bool hidden) {
  if (hidden == hidden_ || !engine_) return;
  hidden_ = hidden;
  using Kind = engine::WindowEvent::Kind;
  host::deliver(*engine_, engine::WindowEvent{hidden ? Kind::Minimised : Kind::Restored});
  if (!hidden) pacer_.restart(seconds());  // the hidden time is not frame time
  // A hidden tab gets no animation frames: the event is consumed now, so the music stops now.
  engine_->frame(0);
  wake(kShown);
}

void WebHost::backPressed() {
  // Given to the engine on the next frame, after any time slept has passed.
  ++backPending_;
  wake(kBack);
}

std::string WebHost::state() {
  if (!engine_) return "null";
  engine::JsonWriter writer;
  engine_->writeState(writer);
  return writer.text().data();
}

std::string WebHost::frameLog() const {
  static constexpr const char* kNames[] = {"start", "moving", "paced", "timer", "input", "file", "download", "back", "shown", "other"};
  engine::JsonWriter writer;
  writer.StartArray();
  for (const LoggedFrame& entry : log_) {
    writer.StartObject();
    writer.Key("frame");
    writer.Int64(entry.frame);
    writer.Key("at");
    writer.Double(entry.at);
    writer.Key("why");
    writer.StartArray();
    for (unsigned bit = 0; bit < std::size(kNames); ++bit) {
      if (entry.why & (1u << bit)) writer.String(kNames[bit]);
    }
    writer.EndArray();
    writer.Key("next");
    writer.String(entry.next);
    writer.Key("wait");
    if (std::isfinite(entry.wait)) {
      writer.Double(entry.wait);
    } else {
      writer.Null();
    }
    writer.EndObject();
  }
  writer.EndArray();
  return writer.text().data();
}

std::string WebHost::takeFrameCosts() {
  const double mean = frameCostCount_ ? frameCostSum_ / static_cast<double>(frameCostCount_) : 0;
  std::string text = std::to_string(mean) + "," + std::to_string(frameCostMax_) + "," + std::to_string(frameCostCount_);
  frameCostSum_ = frameCostMax_ = 0;
  frameCostCount_ = 0;
  return text;
}

}  // namespace web

extern "C" EMSCRIPTEN_KEEPALIVE void web_back_pressed() {
  if (web::WebHost* host = web::WebHost::current()) host->backPressed();
}

// The page's input, a finished download or an arrived file (`reason`, a WebHost::Reason; 0
// when the caller gives none): a frame may be needed.
extern "C" EMSCRIPTEN_KEEPALIVE void web_wake(unsigned reason) {
  if (web::WebHost* host = web::WebHost::current()) host->wake(reason);
}

// How long the loop may sleep now (seconds; infinity while nothing is scheduled), for tests.
extern "C" EMSCRIPTEN_KEEPALIVE double dotgame_seconds_until_frame_needed() {
  web::WebHost* host = web::WebHost::current();
  return host ? host->secondsUntilFrameNeeded() : 0;
}

// Frames run since the page started, for tests that must let one pass between two events.
extern "C" EMSCRIPTEN_KEEPALIVE double dotgame_frame_count() {
  web::WebHost* host = web::WebHost::current();
  return host ? static_cast<double>(host->frames()) : 0;
}

// Frame costs since the last call (WebHost::takeFrameCosts); the text stays valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* dotgame_frame_costs() {
  static std::string text;
  web::WebHost* host = web::WebHost::current();
  text = host ? host->takeFrameCosts() : "0,0,0";
  return text.c_str();
}

// The loop's record of its last frames and why each ran (WebHost::frameLog), for tests and the
// benchmark. The text stays valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* dotgame_frame_log() {
  static std::string text;
  web::WebHost* host = web::WebHost::current();
  text = host ? host->frameLog() : "[]";
  return text.c_str();
}

// The game's whole state as JSON, for the page's tests and tools. The text stays valid until
// the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* dotgame_state() {
  static std::string text;
  web::WebHost* host = web::WebHost::current();
  text = host ? host->state() : "null";
  return text.c_str();
}
