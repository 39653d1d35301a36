// The accessors that the game and the engine's own code reach the run's services through:
// each forwards to the current Engine, so the lower layers never include it.
#include "engine/app/Engine.h"
#include "engine/app/SceneManager.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/files/FileSystem.h"
#include "engine/net/HttpClient.h"
#include "engine/platform/Platform.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/NotificationHub.h"
#include "engine/scene/Scheduler.h"
#include "engine/storage/KeyValueStore.h"
#include "engine/text/BitmapFont.h"
#include "engine/text/SystemFont.h"
#include "engine/textures/TextureCache.h"
#include "engine/webview/WebView.h"

namespace engine {

// With no engine alive, running() aborts the process, so none of these accessors returns null. The
// engine becomes current only after its services are built, so their constructors can't call
// these. A reference is good for one run only.
SceneManager& SceneManager::instance() { return Engine::running().scenes(); }
Scheduler& Scheduler::instance() { return Engine::running().scheduler(); }
ActionManager& ActionManager::instance() { return Engine::running().actions(); }
EventDispatcher& EventDispatcher::instance() { return Engine::running().events(); }
// Drained at the end of a frame, but a frame run while the loop is stopped returns before that
// drain.
AutoreleasePool& AutoreleasePool::instance() { return Engine::running().autoreleasePool(); }
TextureCache& TextureCache::instance() { return Engine::running().textures(); }
NotificationHub& NotificationHub::instance() { return Engine::running().notifications(); }
FileSystem& FileSystem::instance() { return Engine::running().files(); }
// The first call in a run, or after reset(), constructs the store from its default path.
KeyValueStore& KeyValueStore::instance() { return Engine::running().store(); }
// Destroys the store object, so references taken from instance() earlier dangle.
void KeyValueStore::reset() { Engine::running().closeStore(); }
AudioEngine& AudioEngine::instance() { return Engine::running().audio(); }
HttpClient& HttpClient::shared() { return Engine::running().http(); }
DisplayMetrics DisplayMetrics::current() { return Engine::running().scenes().metrics(); }

}  // namespace engine
