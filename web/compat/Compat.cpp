// What the C library of the web build lacks (arc4random), and the font lookup of a page that
// has no system fonts: every family resolves to the one font the page bundles.
#include <cstddef>  // sys/random.h uses size_t without declaring it

#include <sys/random.h>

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
