#include "engine/app/Engine.h"

#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>
#include <map>

#include "engine/app/Application.h"
#include "engine/app/SceneManager.h"
#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioEngine.h"
#include "engine/backends/headless/HeadlessAudioBackend.h"
#include "engine/backends/headless/HeadlessWebViewBackend.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/base/StateWriting.h"
#include "engine/files/FileSystem.h"
#include "engine/image/Image.h"
#include "engine/net/HttpClient.h"
#include "engine/platform/Clock.h"
#include "engine/platform/Platform.h"
#include "engine/render/RenderBackend.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Node.h"
#include "engine/scene/NotificationHub.h"
#include "engine/scene/RenderQueue.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneGraphContext.h"
#include "engine/scene/Scheduler.h"
#include "engine/storage/KeyValueStore.h"
#include "engine/text/BitmapFont.h"
#include "engine/text/SystemFont.h"
#include "engine/textures/TextureCache.h"
#include "engine/webview/WebView.h"

namespace engine {
namespace {

Engine* currentEngine = nullptr;

// What the platform said, in the order it said it.
struct PlatformEvent {
  enum class Kind { Touch, Key, Background, Foreground } kind;
  TouchPhase phase = TouchPhase::Began;
  float x = 0, y = 0;  // window pixels
  int keyCode = 0;
};

}  // namespace

// Members in the order they depend on each other: each is built after what it uses and, in
// reverse, destroyed before it. The explicit teardown in ~Engine empties the scene first.
struct Engine::Impl {
  explicit Impl(Backends&& table, AppIdentity&& id)
      : identity(std::move(id)), renderer(std::move(table.renderer)), http(std::move(table.http)) {
    platform.clock = std::move(table.clock);
    if (!platform.clock) platform.clock = std::make_unique<FrameClock>(0);
    http.setWaitsForTransfers(table.waitForTransfers);
    if (table.audio) audio.setBackend(std::move(table.audio));
    webViews.backend = std::move(table.webView);
    webViews.makeDefault = [] { return std::make_unique<HeadlessWebViewBackend>(); };
  }

  // First, so it is current before any service speaks and until the last one has gone.
  LogContext log;
  AppIdentity identity;
  std::unique_ptr<RenderBackend> renderer;
  HookRegistry hooks;
  PlatformState platform;
  FileSystem files;
  AutoreleasePool pool;
  NotificationHub notifications;
  std::unique_ptr<KeyValueStore> store;  // opened on first use
  TextureCache textures;
  BitmapFontCache bitmapFonts;
  SystemFontCache systemFonts;
  // The headless drivers stand in for a slot the table leaves empty, made on first use.
  AudioEngine audio{[] { return std::make_unique<HeadlessAudioBackend>(); }};
  HttpClient http;
  WebViewRegistry webViews;
  Scheduler scheduler;
  ActionManager actions;
  EventDispatcher events;
  SceneGraphContext sceneGraph;
  SceneManager scenes;
  std::map<const void*, std::shared_ptr<void>> runSlots;

  RenderQueue queue{nullptr};
  std::deque<PlatformEvent> platformEvents;
  long frames = 0;
  // Frame time, derived from the count of frames of each length rather than summed, so 180
  // frames of 1/60 s are exactly 3 s, as the clocks the game reads.
  FrameClock frameTime{0};
  double time = 0;

  void consumePlatformEvents();
  void dispatchTouch(const PlatformEvent& event);
  void draw();
};

Engine::Engine(Backends backends, AppIdentity identity) {
  if (!ENGINE_CHECK(currentEngine == nullptr, "a second Engine was created; destroy the first one before")) {
    std::abort();  // two worlds would each reach the other's services through the accessors
  }
  impl_ = std::make_unique<Impl>(std::move(backends), std::move(identity));
  currentEngine = this;
  Impl& d = *impl_;
  d.files.setAppName(d.identity.name);
  d.queue = RenderQueue(d.renderer.get());
  d.scenes.attachDrawingView(d.renderer.get());
  d.textures.setRenderBackend(d.renderer.get());
  d.audio.setTimeSource([this] { return impl_->time; });
  d.hooks.setStateSection("textures", [this](JsonWriter& writer) {
    writer.StartArray();
    for (const std::string& name : impl_->textures.names()) writer.String(name.c_str());
    writer.EndArray();
  });
  d.hooks.setStateSection("store", [this](JsonWriter& writer) { store().writeState(writer); });
  d.hooks.setStateSection("audio", [this](JsonWriter& writer) { impl_->audio.writeState(writer); });
  d.hooks.setStateSection("http", [this](JsonWriter& writer) { impl_->http.writeState(writer); });
  d.hooks.setStateSection("webViews", [](JsonWriter& writer) { WebView::writeViewsState(writer); });
}

Engine::Engine(std::unique_ptr<RenderBackend> renderer) : Engine(backends::headless(std::move(renderer))) {}

Engine::Engine() : Engine(backends::headless(nullptr)) {}

Engine::~Engine() {
  Impl& d = *impl_;
  // The scene goes first, while everything it may call on its way out still exists; then what
  // the game kept for the run and the completions still pending (either may hold nodes); then
  // the registries that only ever pointed at the scene; the textures last, before their backend.
  d.scenes.shutdown();
  Node::processDeferredRemovals();
  d.pool.drain();
  d.runSlots.clear();
  d.http.cancelAll();
  d.pool.drain();
  d.scheduler.clear();
  d.actions.clear();
  d.events.clear();
  d.pool.drain();
  d.textures.setRenderBackend(nullptr);
  // The members go in reverse order while this is still the current engine: a destructor may
  // still reach a service that outlives it.
  impl_.reset();
  currentEngine = nullptr;
}

Engine* Engine::current() { return currentEngine; }

Engine& Engine::running() {
  if (!currentEngine) {
    ENGINE_CHECK(false, "no engine runs: construct an engine::Engine before using the engine's services");
    std::abort();
  }
  return *currentEngine;
}

RenderBackend& Engine::renderer() { return *impl_->renderer; }
const AppIdentity& Engine::identity() const { return impl_->identity; }
SceneManager& Engine::scenes() { return impl_->scenes; }
Scheduler& Engine::scheduler() { return impl_->scheduler; }
ActionManager& Engine::actions() { return impl_->actions; }
EventDispatcher& Engine::events() { return impl_->events; }
AutoreleasePool& Engine::autoreleasePool() { return impl_->pool; }
TextureCache& Engine::textures() { return impl_->textures; }
NotificationHub& Engine::notifications() { return impl_->notifications; }
FileSystem& Engine::files() { return impl_->files; }
AudioEngine& Engine::audio() { return impl_->audio; }
HttpClient& Engine::http() { return impl_->http; }

KeyValueStore& Engine::store() {
  if (!impl_->store) impl_->store = std::make_unique<KeyValueStore>(KeyValueStore::defaultPath());
  return *impl_->store;
}

void Engine::closeStore() { impl_->store.reset(); }

// The services that only the engine's own code reaches, forwarded like the public ones.
HookRegistry& HookRegistry::instance() { return Engine::running().impl().hooks; }
PlatformState& PlatformState::instance() { return Engine::running().impl().platform; }
WebViewRegistry& WebViewRegistry::instance() { return Engine::running().impl().webViews; }
BitmapFontCache& BitmapFontCache::instance() { return Engine::running().impl().bitmapFonts; }
SystemFontCache& SystemFontCache::instance() { return Engine::running().impl().systemFonts; }
SceneGraphContext& SceneGraphContext::instance() { return Engine::running().impl().sceneGraph; }

std::shared_ptr<void>& Engine::runSlot(const void* key) { return impl_->runSlots[key]; }

bool Engine::launch() {
  Application* app = Application::instance();
  if (!app) {
    ENGINE_LOGE("engine", "launch: the game created no Application");
    return false;
  }
  if (!app->onLaunch()) {
    ENGINE_LOGE("engine", "launch: the application's launch callback failed");
    return false;
  }
  return true;
}

void Engine::touch(TouchPhase phase, float xPixels, float yPixels) {
  impl_->platformEvents.push_back({PlatformEvent::Kind::Touch, phase, xPixels, yPixels, 0});
}

void Engine::keyReleased(int keyCode) {
  impl_->platformEvents.push_back({PlatformEvent::Kind::Key, TouchPhase::Began, 0, 0, keyCode});
}

void Engine::enterBackground() { impl_->platformEvents.push_back({PlatformEvent::Kind::Background}); }

void Engine::enterForeground() { impl_->platformEvents.push_back({PlatformEvent::Kind::Foreground}); }

void Engine::frame(double dt) {
  // The frame's one order. The clock and finished downloads come first so the services are up
  // to date for everything after them. Then what the platform said, in the
  // order it said it, so this frame's callbacks and actions already see what the user did and
  // a touch is never overtaken by a life-cycle event. Then the time-driven work, the scheduler
  // before the actions, so an action started by a callback moves in the same frame. Then a
  // requested scene change, so the scene that was asked for is the one drawn. Then drawing.
  // Releasing comes last: anything released earlier might still be used by a callback further
  // down the same frame.
  Impl& d = *impl_;
  d.frameTime.advance(dt);
  d.time = d.frameTime.elapsed();
  ++d.frames;
  logSetTime(d.time);
  d.platform.clock->advance(dt);
  d.http.dispatchCompletions();
  d.consumePlatformEvents();
  if (!d.scenes.isFrameLoopRunning()) return;
  d.scheduler.update(dt);
  d.actions.update(dt);
  d.scenes.applyPendingScene();
  d.draw();
  Node::processDeferredRemovals();
  d.pool.drain();
}

void Engine::passIdleTime(double seconds) {
  if (!ENGINE_CHECK(seconds >= 0 && std::isfinite(seconds), "passIdleTime(%g): time only runs forward", seconds)) return;
  Impl& d = *impl_;
  d.frameTime.advance(seconds);
  d.time = d.frameTime.elapsed();
  logSetTime(d.time);
  d.platform.clock->advance(seconds);
  if (d.scenes.isFrameLoopRunning()) d.scheduler.update(seconds);
}

void Engine::Impl::consumePlatformEvents() {
  while (!platformEvents.empty()) {
    PlatformEvent event = platformEvents.front();
    platformEvents.pop_front();
    Application* app = Application::instance();
    switch (event.kind) {
      case PlatformEvent::Kind::Background:
        // The finger that was down is gone when the app comes back: its listeners hear the end
        // now, so the next touch after returning is a fresh one.
        events.cancelActiveTouch(scenes.runningScene());
        if (app) app->onEnterBackground();
        // After the app paused its music: nothing then feeds the sound device until it returns.
        audio.suspendOutput();
        break;
      case PlatformEvent::Kind::Foreground:
        audio.resumeOutput();
        if (app) app->onEnterForeground();
        break;
      case PlatformEvent::Kind::Key:
        // An app in the background gets no input.
        if (scenes.isFrameLoopRunning()) events.keyReleased(scenes.runningScene(), event.keyCode);
        break;
      case PlatformEvent::Kind::Touch:
        if (scenes.isFrameLoopRunning()) dispatchTouch(event);
        break;
    }
  }
}

void Engine::Impl::dispatchTouch(const PlatformEvent& event) {
  if (!scenes.isInputEnabled()) return;
  Scene* scene = scenes.runningScene();
  // Window pixels (top left, y down) to scene points (bottom left, y up).
  float scale = scenes.pointsToPixels();
  float frameHeight = scenes.frameSize().height;
  Vec2 point(event.x / scale, (frameHeight - event.y) / scale);
  switch (event.phase) {
    case TouchPhase::Began: events.touchBegan(scene, point); break;
    case TouchPhase::Moved: events.touchMoved(scene, point); break;
    case TouchPhase::Ended: events.touchEnded(scene, point); break;
    case TouchPhase::Cancelled: events.touchCancelled(scene, point); break;
  }
}

void Engine::Impl::draw() {
  if (!renderer) return;
  renderer->beginFrame(0, 0, 0);
  queue.begin();
  if (Scene* scene = scenes.runningScene()) {
    scene->visit(queue, RenderQueue::sceneToPixels(scenes.pointsToPixels(), renderer->frameHeight()), 1.0f);
  }
  queue.flush();
  renderer->endFrame();
}

double Engine::secondsUntilFrameNeeded() const {
  const Impl& d = *impl_;
  if (!d.scenes.isFrameLoopRunning()) return std::numeric_limits<double>::infinity();
  if (!d.platformEvents.empty() || d.scenes.isTransitionRunning() || d.actions.hasRunningActions()) return 0;
  return d.scheduler.secondsUntilNextCall();
}

bool Engine::movesOnlySlowly() const {
  const Impl& d = *impl_;
  return d.scenes.isFrameLoopRunning() && d.platformEvents.empty() && !d.scenes.isTransitionRunning() &&
         d.actions.hasRunningActions() && d.actions.runningActionsAllSlow();
}

double Engine::frameInterval() const { return impl_->scenes.frameInterval(); }
long Engine::frameCount() const { return impl_->frames; }
double Engine::time() const { return impl_->time; }
bool Engine::programEnded() const { return impl_->scenes.isProgramEnded(); }

void Engine::writeState(JsonWriter& writer) {
  SceneManager& scenes = impl_->scenes;
  writer.StartObject();
  writer.Key("frame");
  writer.Int64(impl_->frames);
  writer.Key("time");
  writeStateNumber(writer, impl_->time);

  writer.Key("metrics");
  writer.StartObject();
  Size frame = scenes.frameSize();
  Size visible = scenes.visibleSize();
  writer.Key("frameSize");
  writeStatePair(writer, frame.width, frame.height);
  writer.Key("visibleSize");
  writeStatePair(writer, visible.width, visible.height);
  writer.Key("contentScaleFactor");
  writeStateNumber(writer, scenes.contentScaleFactor());
  writer.Key("frameInterval");
  writer.Double(scenes.frameInterval());  // exact: 1/60 must read back as 1/60
  writer.Key("frameLoopRunning");
  writer.Bool(scenes.isFrameLoopRunning());
  writer.Key("statsShown");
  writer.Bool(scenes.isStatsShown());
  writer.EndObject();

  writer.Key("scene");
  if (Scene* scene = scenes.runningScene()) {
    scene->writeState(writer);
  } else {
    writer.Null();
  }

  writer.Key("log");
  writer.StartArray();
  for (const LogRecord& record : logJournal()) {
    writer.StartObject();
    writer.Key("time");
    writeStateNumber(writer, record.time);
    writer.Key("priority");
    writer.String(logPriorityLetter(record.priority));
    writer.Key("tag");
    writer.String(record.tag.c_str());
    writer.Key("message");
    writer.String(record.message.c_str());
    writer.EndObject();
  }
  writer.EndArray();

  impl_->hooks.writeStateSections(writer);
  writer.EndObject();
}

bool Engine::writeStateFile(const std::string& path) {
  JsonWriter writer;
  writeState(writer);
  // Outside strings the dump is ASCII, so repairing the bytes keeps it JSON.
  const std::string text = validUtf8(writer.text());
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    ENGINE_LOGE("engine", "cannot write the state file %s", path.c_str());
    return false;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  ok = std::fputc('\n', file) != EOF && ok;
  ok = std::fclose(file) == 0 && ok;
  if (!ok) ENGINE_LOGE("engine", "writing the state file %s failed", path.c_str());
  return ok;
}

bool Engine::writeScreenshot(const std::string& path) {
  Image image;
  if (!impl_->renderer || !impl_->renderer->readFrame(image)) {
    ENGINE_LOGE("engine", "the renderer cannot read back the frame for %s", path.c_str());
    return false;
  }
  return image.saveToFile(path);
}

}  // namespace engine
