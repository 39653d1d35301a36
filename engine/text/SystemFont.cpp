/*
 * Turns text into white pictures with alpha coverage, using fontconfig to find a font file and
 * SDL_ttf to draw. renderText() looks for an open font by family and size, and otherwise asks
 * resolve() for the file and opens it. Both keep their results in the running engine's
 * SystemFontCache, so clearing that cache closes the fonts and also forgets the resolved files.
 */
#include "engine/text/SystemFont.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <map>
#include <utility>

#include "engine/base/Log.h"
#include "engine/image/Image.h"

namespace engine {

// Owns the open TTF_Font handles: close() is what frees them, and pointers taken from `fonts` are
// dead afterwards. It can be used again after close(), as both maps are simply empty.
struct SystemFontCache::Fonts {
  std::map<std::pair<std::string, int>, TTF_Font*> fonts;
  std::map<std::string, std::string> files;  // family -> resolved file
  ~Fonts() { close(); }
  void close() {
    for (auto& [key, font] : fonts) TTF_CloseFont(font);
    fonts.clear();
    files.clear();
  }
};

namespace {

constexpr const char* kTag = "font";
constexpr const char* kFallbackFamily = "DejaVu Sans";

SystemFontCache::Fonts& cache() { return SystemFontCache::instance().fonts(); }

// The file fontconfig picks for the pattern, and the family it picked, or empty strings.
std::pair<std::string, std::string> match(const std::string& family, const char* language) {
  if (!FcInit()) return {};
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  if (language) FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language));
  // FcFontMatch expects a pattern that has been through both substitutions, the configured rules
  // first and then the defaults for whatever is still unset.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(nullptr, pattern, &result);
  std::pair<std::string, std::string> answer;
  if (found) {
    FcChar8* file = nullptr;
    FcChar8* foundFamily = nullptr;
    // The returned strings belong to `found`, so they are copied into `answer` before the pattern
    // is destroyed.
    if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch) answer.first = reinterpret_cast<char*>(file);
    if (FcPatternGetString(found, FC_FAMILY, 0, &foundFamily) == FcResultMatch)
      answer.second = reinterpret_cast<char*>(foundFamily);
    FcPatternDestroy(found);
  }
  FcPatternDestroy(pattern);
  return answer;
}

}  // namespace

std::string SystemFont::resolve(const std::string& family) {
  auto known = cache().files.find(family);
  if (known != cache().files.end()) return known->second;
  // fontconfig always answers with something; only a font of the asked family counts as found,
  // anything else is replaced by a sans font that can write the Russian strings.
  auto [file, foundFamily] = match(family, nullptr);
  // The comparison ignores case, so "dejavu sans" is accepted for "DejaVu Sans". An alias that
  // fontconfig maps to a differently named family counts as not found and gets the fallback.
  if (file.empty() || strcasecmp(foundFamily.c_str(), family.c_str()) != 0) {
    file = match(kFallbackFamily, "ru").first;
  }
  // An empty answer is remembered too, so a family with no font at all is not looked up again
  // until the cache is closed.
  cache().files[family] = file;
  return file;
}

bool SystemFont::renderText(const std::string& family, int sizePixels, const std::string& text, Image& out) {
  if (!ENGINE_CHECK(sizePixels > 0, "renderText needs a positive size (got %d)", sizePixels)) return false;
  if (!TTF_WasInit() && TTF_Init() != 0) {
    ENGINE_LOGE(kTag, "cannot start SDL_ttf: %s", TTF_GetError());
    return false;
  }
  const auto key = std::make_pair(family, sizePixels);
  TTF_Font* font = nullptr;
  auto cached = cache().fonts.find(key);
  if (cached != cache().fonts.end()) {
    font = cached->second;
  } else {
    const std::string file = resolve(family);
    if (file.empty()) {
      ENGINE_LOGE(kTag, "%s: no such font and no fallback", family.c_str());
      return false;
    }
    font = TTF_OpenFont(file.c_str(), sizePixels);
    if (!font) {
      ENGINE_LOGE(kTag, "%s: cannot open %s: %s", family.c_str(), file.c_str(), TTF_GetError());
      return false;
    }
    cache().fonts[key] = font;
  }
  // From here on a failure leaves `out` empty; the earlier returns leave the caller's picture as
  // it was.
  out = Image();
  if (text.empty()) return true;

  // A wrap width of 0 breaks lines only at '\n', not at a pixel width.
  SDL_Surface* surface = TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), SDL_Color{255, 255, 255, 255}, 0);
  if (!surface) {
    ENGINE_LOGE(kTag, "%s: cannot render text: %s", family.c_str(), TTF_GetError());
    return false;
  }
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(surface);
  if (!argb) {
    ENGINE_LOGE(kTag, "%s: cannot convert rendered text: %s", family.c_str(), SDL_GetError());
    return false;
  }
  const int w = argb->w, h = argb->h;
  std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
  SDL_LockSurface(argb);
  for (int y = 0; y < h; ++y) {
    // Rows are stepped by pitch, which may be larger than w * 4 because of padding; the
    // destination is tightly packed.
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) + y * argb->pitch);
    uint8_t* dst = pixels.data() + size_t(y) * size_t(w) * 4;
    // The colour is white everywhere; only the coverage in alpha carries the glyphs.
    for (int x = 0; x < w; ++x, dst += 4) {
      dst[0] = dst[1] = dst[2] = 255;
      // In ARGB8888 alpha is the top byte of the 32-bit value, whatever the machine's byte order:
      // 0x80FFFFFF gives 128.
      dst[3] = static_cast<uint8_t>(row[x] >> 24);
    }
  }
  SDL_UnlockSurface(argb);
  SDL_FreeSurface(argb);
  return out.initWithPixels(w, h, std::move(pixels));
}

void SystemFont::clearCache() { cache().close(); }

SystemFontCache::SystemFontCache() : fonts_(std::make_unique<Fonts>()) {}
SystemFontCache::~SystemFontCache() = default;

}  // namespace engine
