// Every kind of file the game reads has a size limit, checked before the file is read: one byte
// over is refused with one line naming the file, and no buffer the file's size is ever made.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "AllocationProbe.h"
#include "GameSlide.h"
#include "GameTestEnvironment.h"
#include "LocalizationManager.h"
#include "TrazelPoint.h"
#include "Utils.h"
#include "engine/audio/AudioEngine.h"
#include "engine/backends/sdl/MixerDevice.h"
#include "engine/base/Log.h"
#include "engine/image/Image.h"
#include "engine/scene/Layer.h"
#include "engine/text/BitmapFont.h"

namespace fs = std::filesystem;
using PictureName = GameSlide::PictureName;

namespace {

// The lines at warning or above that name `file`.
std::vector<std::string> linesNaming(const std::string& file) {
  std::vector<std::string> lines;
  for (const engine::LogRecord& record : engine::logJournal())
    if (record.priority >= engine::LogPriority::Warn && record.message.find(file) != std::string::npos)
      lines.push_back(record.tag + ": " + record.message);
  return lines;
}

}  // namespace

class SizeLimits : public GameTestEnvironment {
 protected:
  void SetUp() override {
    GameTestEnvironment::SetUp();
    addPictureAssets();
    addDotAssets();
    copyStringTables();
    addSounds({"sounds/en/numbers/7.mp3"});
  }

  // The asset keeps its own first bytes (a real header, so a reader that reads on takes it for
  // its kind) and is stretched, sparse, to `size` bytes. Returns what it held.
  std::string stretch(const std::string& name, uintmax_t size) {
    const fs::path path = assets_ / name;
    std::ifstream in(path, std::ios::binary);
    const std::string before{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << before.substr(0, 64);
    fs::resize_file(path, size);
    return before;
  }
};

TEST_F(SizeLimits, eachKindOfFileOverItsLimitIsRefusedUnreadInOneLine) {
  const GameSlide::CatalogueEntry& whale = *GameSlide::catalogueEntry(PictureName::Whale);
  struct Case {
    const char* kind;
    std::string asset;
    size_t limit;
    std::function<void(SizeLimits&)> use;
  };
  const auto buildTheWhale = [](SizeLimits&) { EXPECT_EQ(GameSlide::createWithType(PictureName::Whale), nullptr); };
  const auto makeADot = [](SizeLimits&) { EXPECT_EQ(TrazelPoint::create(300, 300, 7), nullptr); };
  const std::vector<Case> cases = {
      {"picture", std::string("medium/") + whale.picturePath, engine::Image::kMaxFileBytes, buildTheWhale},
      {"background", std::string("medium/") + whale.backgroundPath, engine::Image::kMaxFileBytes, buildTheWhale},
      {"font page", "medium/fonts/roboto_white_36/font_0.png", engine::Image::kMaxFileBytes, makeADot},
      {"font descriptor", "medium/fonts/roboto_white_36/font.fnt", engine::BitmapFont::kMaxFileBytes, makeADot},
      {"effect", "sounds/en/numbers/7.mp3", static_cast<size_t>(engine::MixerDevice::kMaxEffectBytes),
       [](SizeLimits&) { EXPECT_EQ(Utils::playSound("en/numbers/7.mp3"), 0u); }},
      {"string table", "json/en.json", LocalizationManager::kMaxTableBytes,
       [](SizeLimits&) { EXPECT_EQ(LocalizationManager(Local::English).getStringForKey("parental_gate_title"), ""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string before = stretch(c.asset, uintmax_t{c.limit} + 1);
    startEngine(1366, 768);  // a fresh engine, with nothing cached from the case before
    engine::logClearJournal();
    size_t largest = 0;
    {
      LargestAllocation probe;
      c.use(*this);
      largest = probe.bytes();
    }
    const std::vector<std::string> lines = linesNaming(fs::path(c.asset).filename().string());
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_NE(lines[0].find(std::to_string(c.limit + 1) + " bytes, over the limit of " + std::to_string(c.limit)),
              std::string::npos)
        << lines[0];
    EXPECT_LT(largest, c.limit);
    writeAsset(c.asset, before);
  }
}
