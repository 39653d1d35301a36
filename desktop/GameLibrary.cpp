#include "desktop/GameLibrary.h"

#include <dlfcn.h>

#include "engine/base/Log.h"

namespace desktop {

bool GameLibrary::load(const std::string& executableDir) {
  std::string errors;
  for (const char* relative : {"lib/libdotgame.so", "../lib/libdotgame.so"}) {
    const std::string candidate = executableDir + "/" + relative;
    // RTLD_NOW: a missing symbol shows here, not in the middle of a frame.
    void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle) {
      handle_ = handle;
      path_ = candidate;
      return true;
    }
    const char* error = dlerror();
    errors += std::string(errors.empty() ? "" : "; ") + (error ? error : candidate.c_str());
  }
  ENGINE_LOGE("host", "cannot load the game library: %s", errors.c_str());
  return false;
}

void* GameLibrary::symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

}  // namespace desktop
