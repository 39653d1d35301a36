// What the C library of the web build lacks (arc4random, posix_spawnp), and the font lookup of a page that has no system
// fonts: every family resolves to the one font the page bundles.
#include <cstddef>  // sys/random.h uses size_t without declaring it

#include <spawn.h>
#include <sys/random.h>

#include <cerrno>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "web/compat/arc4random.h"
#include "web/compat/fontconfig/fontconfig.h"

extern "C" uint32_t arc4random(void) {
  uint32_t value = 0;
  // getentropy reads crypto.getRandomValues, which does not fail for 4 bytes.
  if (getentropy(&value, sizeof value) != 0) std::abort();
  return value;
}

// A page starts no programs. The desktop's web view is linked but replaced at start-up by the
// browser's, so this only answers should it ever be asked.
extern "C" int posix_spawnp(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                            char* const[], char* const[]) {
  return ENOSYS;
}

// Patterns carry nothing: every question has the same answer.
struct _FcPattern {
  int unused;
};

extern "C" {
FcBool FcInit(void) { return FcTrue; }
FcPattern* FcPatternCreate(void) { return static_cast<FcPattern*>(std::calloc(1, sizeof(FcPattern))); }
void FcPatternDestroy(FcPattern* pattern) { std::free(pattern); }
FcBool FcPatternAddString(FcPattern*, const char*, const FcChar8*) { return FcTrue; }
FcBool FcConfigSubstitute(void*, FcPattern*, FcMatchKind) { return FcTrue; }
void FcDefaultSubstitute(FcPattern*) {}
FcPattern* FcFontMatch(void*, FcPattern*, FcResult* result) {
  *result = FcResultMatch;
  return FcPatternCreate();
}
FcResult FcPatternGetString(const FcPattern*, const char* object, int, FcChar8** value) {
  // One of the assets fetched when first opened (web/split_assets.py).
  static FcChar8 family[] = "DejaVu Sans";
  static FcChar8 file[] = "/assets/system-fonts/DejaVuSans.ttf";
  if (std::strcmp(object, FC_FAMILY) == 0) {
    *value = family;
  } else if (std::strcmp(object, FC_FILE) == 0) {
    *value = file;
  } else {
    return FcResultNoMatch;
  }
  return FcResultMatch;
}
}
