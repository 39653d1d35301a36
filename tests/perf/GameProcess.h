#pragma once
// What a harness that runs the whole game in process undoes after the engine and the
// application are gone, so the next launch in the same process starts as a fresh one would:
// the services stop and every process-wide service is emptied.
#include "LocalizationManager.h"
#include "engine/audio/AudioEngine.h"
#include "engine/events/NotificationHub.h"
#include "engine/files/FileSystem.h"
#include "engine/platform/Services.h"
#include "engine/storage/KeyValueStore.h"

inline void resetGameProcess() {
  engine::stopServices();
  LocalizationManager::resetInstance();
  engine::NotificationHub::reset();
  engine::KeyValueStore::reset();
  engine::AudioEngine::reset();
  engine::FileSystem::reset();
}
