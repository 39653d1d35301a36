// The module cannot start processes, and its C library lacks posix_spawnp altogether. The desktop
// web view is built into the services suite for its address check; should it try to start its
// opener here, the start fails as a start may fail anywhere.
#include <spawn.h>

#include <cerrno>

extern "C" int posix_spawnp(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                            char* const[], char* const[]) {
  return ENOSYS;
}
