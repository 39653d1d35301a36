#pragma once
// The game's shared library, loaded at run time as an app's activity loads its native part.
// It is never unloaded: the game's application object lives until the process ends.
// Main thread only.
#include <string>

namespace desktop {

class GameLibrary {
 public:
  // Loads libdotgame.so from the directories of the executable's run path. False with one log
  // line under "host" saying why.
  bool load();
  // The address of an exported symbol, or null (no log line: callers say what they needed).
  void* symbol(const char* name) const;
  const std::string& path() const { return path_; }

 private:
  void* handle_ = nullptr;
  std::string path_;
};

}  // namespace desktop
