#include "engine/app/Engine.h"

#include <cstdio>
#include <deque>
#include <limits>

#include "engine/actions/ActionManager.h"
#include "engine/app/Application.h"
#include "engine/app/SceneManager.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/base/StateWriting.h"
#include "engine/events/EventDispatcher.h"
#include "engine/image/Image.h"
#include "engine/render/RenderBackend.h"
#include "engine/scene/Node.h"
#include "engine/scene/RenderQueue.h"
#include "engine/scene/Scene.h"
#include "engine/scheduler/Scheduler.h"
#include "engine/textures/TextureCache.h"

namespace engine {
namespace {

Engine* currentEngine = nullptr;

struct InputEvent {
  enum class Kind { Touch, Key } kind;
  TouchPhase phase;
  float x, y;  // window pixels
  int keyCode;
};

}  // namespace

struct Engine::Impl {
  std::unique_ptr<RenderBackend> renderer;
  RenderQueue queue{nullptr};
  std::deque<InputEvent> input;
  long frames = 0;
  double time = 0;

  void dispatchInput();
  void draw();
};

Engine::Engine(std::unique_ptr<RenderBackend> renderer) : impl_(std::make_unique<Impl>()) {
  ENGINE_CHECK(currentEngine == nullptr, "a second Engine was created; destroy the first one before");
  currentEngine = this;
  impl_->renderer = std::move(renderer);
  impl_->queue = RenderQueue(impl_->renderer.get());
  SceneManager::instance().attachDrawingView(impl_->renderer.get());
  TextureCache::instance().setRenderBackend(impl_->renderer.get());
  setStateSection("textures", [](JsonWriter& writer) {
    writer.StartArray();
    for (const std::string& name : TextureCache::instance().names()) writer.String(name.c_str());
    writer.EndArray();
  });
}

Engine::~Engine() {
  // The scene goes first, while everything it may call on its way out still exists; then the
  // registries that only ever pointed at it; the textures last, before their backend goes.
  SceneManager::instance().shutdown();
  Node::processDeferredRemovals();
  AutoreleasePool::instance().drain();
  Scheduler::instance().clear();
  ActionManager::instance().clear();
  EventDispatcher::instance().clear();
  AutoreleasePool::instance().drain();
  TextureCache::instance().setRenderBackend(nullptr);
  removeStateSection("textures");
  if (currentEngine == this) currentEngine = nullptr;
}

Engine* Engine::current() { return currentEngine; }

RenderBackend& Engine::renderer() { return *impl_->renderer; }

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
  impl_->input.push_back({InputEvent::Kind::Touch, phase, xPixels, yPixels, 0});
}

void Engine::keyReleased(int keyCode) {
  impl_->input.push_back({InputEvent::Kind::Key, TouchPhase::Began, 0, 0, keyCode});
}

void Engine::enterBackground() {
  if (Application* app = Application::instance()) app->onEnterBackground();
}

void Engine::enterForeground() {
  if (Application* app = Application::instance()) app->onEnterForeground();
}

void Engine::frame(double dt) {
  // The frame's one order. Frame-start hooks come first so the services (clocks, finished
  // downloads) are up to date for everything after them. Input next, so this frame's
  // callbacks and actions already see what the user did. Then the time-driven work, the
  // scheduler before the actions, so an action started by a callback moves in the same frame.
  // Then a requested scene change, so the scene that was asked for is the one drawn. Then
  // drawing. Releasing comes last: anything released earlier might still be used by a
  // callback further down the same frame.
  impl_->time += dt;
  ++impl_->frames;
  logSetTime(impl_->time);
  runFrameStartHooks(dt);

  SceneManager& scenes = SceneManager::instance();
  if (!scenes.isFrameLoopRunning()) {
    impl_->input.clear();  // an app in the background gets no input
    return;
  }
  impl_->dispatchInput();
  Scheduler::instance().update(dt);
  ActionManager::instance().update(dt);
  scenes.applyPendingScene();
  impl_->draw();
  Node::processDeferredRemovals();
  AutoreleasePool::instance().drain();
}

void Engine::Impl::dispatchInput() {
  SceneManager& scenes = SceneManager::instance();
  EventDispatcher& dispatcher = EventDispatcher::instance();
  while (!input.empty()) {
    InputEvent event = input.front();
    input.pop_front();
    Scene* scene = scenes.runningScene();
    if (event.kind == InputEvent::Kind::Key) {
      dispatcher.keyReleased(scene, event.keyCode);
      continue;
    }
    if (!scenes.isInputEnabled()) continue;
    // Window pixels (top left, y down) to scene points (bottom left, y up).
    float scale = scenes.pointsToPixels();
    float frameHeight = scenes.frameSize().height;
    Vec2 point(event.x / scale, (frameHeight - event.y) / scale);
    switch (event.phase) {
      case TouchPhase::Began: dispatcher.touchBegan(scene, point); break;
      case TouchPhase::Moved: dispatcher.touchMoved(scene, point); break;
      case TouchPhase::Ended: dispatcher.touchEnded(scene, point); break;
      case TouchPhase::Cancelled: dispatcher.touchCancelled(scene, point); break;
    }
  }
}

void Engine::Impl::draw() {
  SceneManager& scenes = SceneManager::instance();
  renderer->beginFrame(0, 0, 0);
  queue.begin();
  if (Scene* scene = scenes.runningScene()) {
    scene->visit(queue, RenderQueue::sceneToPixels(scenes.pointsToPixels(), renderer->frameHeight()), 1.0f);
  }
  queue.flush();
  renderer->endFrame();
}

double Engine::secondsUntilFrameNeeded() const {
  SceneManager& scenes = SceneManager::instance();
  if (!scenes.isFrameLoopRunning()) return std::numeric_limits<double>::infinity();
  if (!impl_->input.empty() || scenes.isTransitionRunning() || ActionManager::instance().hasRunningActions())
    return 0;
  return Scheduler::instance().secondsUntilNextCall();
}

double Engine::frameInterval() const { return SceneManager::instance().frameInterval(); }
long Engine::frameCount() const { return impl_->frames; }
double Engine::time() const { return impl_->time; }
bool Engine::programEnded() const { return SceneManager::instance().isProgramEnded(); }

void Engine::writeState(JsonWriter& writer) {
  SceneManager& scenes = SceneManager::instance();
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

  writeStateSections(writer);
  writer.EndObject();
}

bool Engine::writeStateFile(const std::string& path) {
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writeState(writer);
  // Outside strings the dump is ASCII, so repairing the bytes keeps it JSON.
  const std::string text = validUtf8(std::string_view(buffer.GetString(), buffer.GetSize()));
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
  if (!impl_->renderer->readFrame(image)) {
    ENGINE_LOGE("engine", "the renderer cannot read back the frame for %s", path.c_str());
    return false;
  }
  return image.saveToFile(path);
}

}  // namespace engine
