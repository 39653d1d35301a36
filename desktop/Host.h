#pragma once
// One run of the game: sets up files and services, makes the window or the headless frame,
// loads the game library, calls its entry function, launches the engine, then runs frames
// until the script's quit or its last line, the frame limit, the window's close, SIGINT,
// SIGTERM or SIGHUP, or the game's own end, and writes the requested state and screenshot whichever way
// it ended.
// Main thread only.
#include <string>
#include <vector>

#include "desktop/OptionParser.h"
#include "desktop/Script.h"

namespace engine {
class Engine;
}

namespace desktop {

class HostDevice;

class Host {
 public:
  // Exit statuses.
  static constexpr int kOk = 0;
  static constexpr int kFailed = 1;    // the game could not start or a requested file was not written
  static constexpr int kBadInput = 2;  // a bad option or script

  Host(Options options, std::string executableDir);
  // Runs to the end; returns the process's exit status. Called once.
  int run();

 private:
  bool loadScript();
  std::string assetRoot() const;
  // Delivers every script event due at the engine's current time; false at quit.
  bool deliverDueEvents(engine::Engine& engine);
  int loop(engine::Engine& engine, HostDevice& device);

  Options options_;
  std::string executableDir_;
  std::vector<ScriptEvent> script_;
  size_t nextEvent_ = 0;
  bool writeFailed_ = false;
};

}  // namespace desktop
