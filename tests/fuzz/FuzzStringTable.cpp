// Any bytes as the English string table, read the way a start reads it (through the asset
// search paths from a file): the table loads or stays empty, and lookups never crash.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "LocalizationManager.h"
#include "engine/app/Engine.h"
#include "engine/base/Log.h"
#include "engine/files/FileSystem.h"

namespace {

std::filesystem::path makeAssetRoot() {
  std::string pattern = (std::filesystem::temp_directory_path() / "dotgame-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) abort();
  std::filesystem::create_directories(std::filesystem::path(pattern) / "json");
  engine::logSetEchoToStderr(false);
  static engine::Engine* run = new engine::Engine();  // one run for the whole fuzzing, never ended
  (void)run;
  engine::FileSystem::instance().setAssetRoot(pattern);
  return pattern;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path root = makeAssetRoot();
  {
    std::ofstream out(root / "json/en.json", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  LocalizationManager table(Local::English);
  // Keys the game asks for, and one that is a prefix of a likely key.
  for (const char* key : {"menu_sound", "item_octopus", "parental_gate_title", "item", ""}) {
    std::string value = table.getStringForKey(key);
    (void)value;
  }
  engine::logClearJournal();
  return 0;
}
