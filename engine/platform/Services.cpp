#include "engine/platform/Services.h"

#include <ctime>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/HeadlessAudioBackend.h"
#include "engine/audio/SdlMixerAudioBackend.h"
#include "engine/base/Hooks.h"
#include "engine/base/Log.h"
#include "engine/net/HttpClient.h"
#include "engine/platform/Platform.h"
#include "engine/storage/KeyValueStore.h"
#include "engine/webview/DesktopWebViewBackend.h"
#include "engine/webview/HeadlessWebViewBackend.h"
#include "engine/webview/WebView.h"

namespace engine {
namespace {

constexpr const char* kSections[] = {"store", "audio", "http", "webViews"};

struct ServicesState {
  bool started = false;
  int clockHook = 0;
};

ServicesState& state() {
  static ServicesState s;
  return s;
}

}  // namespace

bool startServices(const ServicesConfig& config) {
  ServicesState& s = state();
  if (!ENGINE_CHECK(!s.started, "startServices called twice: call stopServices first")) return false;
  s.started = true;
  bool allStarted = true;

  Platform::setLocale(config.locale);
  // Headless runs need repeatable clocks; without an epoch they start from now.
  if (config.epochSeconds) {
    Platform::useFrameClock(*config.epochSeconds);
  } else if (config.headless) {
    Platform::useFrameClock(static_cast<int64_t>(std::time(nullptr)));
  } else {
    Platform::useSystemClock();
  }
  s.clockHook = addFrameStartHook([](double dt) { Platform::advanceClock(dt); });

  // Opened now, so a damaged file is set aside before the game reads its first switch.
  if (!KeyValueStore::instance().isPersistent()) allStarted = false;
  setStateSection("store", [](JsonWriter& writer) { KeyValueStore::instance().writeState(writer); });

  AudioEngine::reset();  // frees the mixer device for the backend made here
  std::string noDevice;
  if (config.headless) {
    AudioEngine::instance().setBackend(std::make_unique<HeadlessAudioBackend>());
  } else if (auto device = SdlMixerAudioBackend::create(&noDevice)) {
    AudioEngine::instance().setBackend(std::move(device));
  } else {
    // No sound card: the game goes on silently, each sound still checked.
    ENGINE_LOGW("audio", "no sound device (%s); playing without sound", noDevice.c_str());
    AudioEngine::instance().setBackend(std::make_unique<HeadlessAudioBackend>());
    allStarted = false;
  }
  setStateSection("audio", [](JsonWriter& writer) { AudioEngine::instance().writeState(writer); });

  HttpClient::shared();
  setStateSection("http", [](JsonWriter& writer) { HttpClient::shared().writeState(writer); });

  if (config.headless) {
    WebView::setBackend(std::make_unique<HeadlessWebViewBackend>());
  } else {
    WebView::setBackend(std::make_unique<DesktopWebViewBackend>());
  }
  setStateSection("webViews", [](JsonWriter& writer) { WebView::writeViewsState(writer); });
  return allStarted;
}

void stopServices() {
  ServicesState& s = state();
  if (!s.started) return;
  s.started = false;
  for (const char* section : kSections) removeStateSection(section);
  removeFrameStartHook(s.clockHook);
  // The network first: it is the only service with a thread, and it must not wait on a server.
  HttpClient::resetShared();
  WebView::setBackend(nullptr);
  AudioEngine::reset();
  KeyValueStore::reset();
  Platform::useSystemClock();
}

}  // namespace engine
