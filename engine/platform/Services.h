#pragma once
// Starts and stops the engine's services for one run of the game: the key-value store, audio,
// the HTTP client's worker, the web view backend and the clocks, each in its real or its
// headless form. The host calls startServices once, before the game's entry function, and
// stopServices once at the end. Main thread only.
#include <cstdint>
#include <optional>
#include <string>

namespace engine {

struct ServicesConfig {
  // Headless: no audio device, web views only recorded, clocks advance with frame time.
  bool headless = false;
  // The device locale as given ("ru_RU.UTF-8"); empty means from the environment.
  std::string locale;
  // Calendar time at start; when set the clocks start there (and, headless, advance with frame time).
  std::optional<int64_t> epochSeconds;
};

// Registers the services' state sections and frame-start hooks. False with a log line when a
// service cannot start at all (the game can still run without sound).
bool startServices(const ServicesConfig& config);
// Cancels pending HTTP transfers (waits at most about a second), closes the store and audio.
void stopServices();

}  // namespace engine
