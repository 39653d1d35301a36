// Deals every picture twice through the arrow's own callback, a frame after each, on the
// software renderer, and prints one JSON object: resident memory after the first and the
// second deck, the peak, the texture cache at the end, and the floor (the decoded size of the
// largest background plus picture).
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "GameLayer.h"
#include "GameScreen.h"
#include "GameSlide.h"
#include "PerfGame.h"
#include "engine/files/FileSystem.h"
#include "engine/image/Image.h"
#include "engine/render/SoftwareRenderBackend.h"
#include "engine/textures/TextureCache.h"

namespace {

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
long statusBytes(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1)) * 1024;
  return -1;
}

long decodedBytes(const char* name) {
  engine::Image image;
  if (!image.initWithFile(engine::FileSystem::instance().fullPath(name))) return 0;
  return static_cast<long>(image.pixels().size());
}

}  // namespace

int main() {
  PerfGame game(std::make_unique<engine::SoftwareRenderBackend>(1366, 768), PerfGame::everyPicture());
  if (!game.ok()) {
    std::fprintf(stderr, "perf_memory: no play scene\n");
    return 1;
  }
  long afterFirst = 0;
  for (int deal = 1; deal <= 2 * GameSlide::kPictureCount; ++deal) {
    game.layer()->moveToNextSlide(nullptr);
    game.frame();
    if (deal == GameSlide::kPictureCount) afterFirst = statusBytes("VmRSS");
  }
  const long afterSecond = statusBytes("VmRSS");
  long floor = 0;
  for (int value = 0; value < GameSlide::kPictureCount; ++value) {
    const GameSlide::CatalogueEntry* entry = GameSlide::catalogueEntry(static_cast<GameSlide::PictureName>(value));
    const long bytes = decodedBytes(entry->backgroundPath) + decodedBytes(entry->picturePath);
    if (bytes > floor) floor = bytes;
  }
  std::printf("{\"rssAfterFirstDeck\": %ld, \"rssAfterSecondDeck\": %ld, \"growth\": %ld, \"peak\": %ld, "
              "\"floor\": %ld, \"textures\": [",
              afterFirst, afterSecond, afterSecond - afterFirst, statusBytes("VmHWM"), floor);
  const auto names = engine::TextureCache::instance().names();
  for (size_t i = 0; i < names.size(); ++i) std::printf("%s\"%s\"", i ? ", " : "", names[i].c_str());
  std::printf("]}\n");
  return 0;
}
