#include "desktop/GameLibrary.h"

#include <dlfcn.h>
#include <link.h>

#include "engine/base/Log.h"

namespace desktop {

bool GameLibrary::load() {
  // A bare name: found like the engine library, through the executable's run path (lib/ of the
  // build tree, or the installed private library directory). RTLD_NOW: a missing symbol shows
  // here, not in the middle of a frame.
  void* handle = dlopen("libdotgame.so", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = dlerror();
    ENGINE_LOGE("host", "cannot load the game library: %s", error ? error : "libdotgame.so");
    return false;
  }
  handle_ = handle;
  link_map* map = nullptr;
  path_ = dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr ? map->l_name : "libdotgame.so";
  return true;
}

void* GameLibrary::symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

}  // namespace desktop
