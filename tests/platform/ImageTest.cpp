/*
 * Saves small generated pictures to disk, loads them back and checks what survives, then feeds the
 * loader damaged, oversized and unreadable input. The file tests share a fixture that gives each
 * one a scratch directory and an emptied log journal. That journal is process-wide state, so a
 * test that counts errors clears it again just before the call it is judging. The shrink test at
 * the end works on pixels in memory and needs neither the directory nor the journal.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/base/Log.h"
#include "engine/image/Image.h"

namespace fs = std::filesystem;
using engine::Image;

namespace {

// A file that cannot be opened gives an empty vector rather than an error.
std::vector<uint8_t> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A small picture with every channel varying, alpha included.
Image gradient(int w, int h) {
  std::vector<uint8_t> pixels(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &pixels[(size_t(y) * w + x) * 4];
      // The max keeps a side of one pixel from dividing by zero. At width 37, x = 36 gives 36 *
      // 255 / 36 = 255, so the ramp spans the full range.
      p[0] = uint8_t(x * 255 / std::max(w - 1, 1));
      p[1] = uint8_t(y * 255 / std::max(h - 1, 1));
      p[2] = uint8_t(128);
      p[3] = uint8_t((x + y) * 255 / std::max(w + h - 2, 1));
    }
  Image image;
  image.initWithPixels(w, h, std::move(pixels));
  return image;
}

class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test binaries running at the same time out of each other's directory.
    dir_ = fs::temp_directory_path() / ("image-test-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    engine::logSetEchoToStderr(false);
    engine::logClearJournal();
  }
  void TearDown() override {
    fs::remove_all(dir_);
    // Echo is a process-wide switch, so it is turned back on for whatever test runs next.
    engine::logSetEchoToStderr(true);
  }
  // The single error line the last refusal wrote.
  std::string lastError() const {
    const auto journal = engine::logJournal();
    // Takes the newest entry whatever its level, so call it directly after the refusal under test.
    return journal.empty() ? "" : journal.back().tag + ": " + journal.back().message;
  }
  fs::path dir_;
};

TEST_F(ImageTest, RoundTripsThroughEachFormat) {
  const Image source = gradient(37, 21);
  struct Case {
    const char* name;
    bool withAlpha;
    int tolerance;      // JPEG is lossy
    bool keepsAlpha;
  };
  // The upper-case extension must be accepted too. The JPEG saved with alpha asked for still comes
  // back opaque, as the format has no alpha channel.
  for (const Case& c : {Case{"a.png", true, 0, true}, Case{"b.PNG", false, 0, false},
                        Case{"c.jpg", true, 12, false}, Case{"d.jpeg", false, 12, false}}) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir_ / c.name;
    ASSERT_TRUE(source.saveToFile(path.string(), c.withAlpha));
    Image loaded;
    ASSERT_TRUE(loaded.initWithFile(path.string()));
    ASSERT_EQ(loaded.width(), 37);
    ASSERT_EQ(loaded.height(), 21);
    int worst = 0;
    for (size_t i = 0; i < source.pixels().size(); ++i) {
      if (i % 4 == 3) {
        // Every fourth byte is alpha. It must match the source exactly where the case keeps it and
        // read 255 elsewhere, so it stays out of the colour tolerance.
        EXPECT_EQ(loaded.pixels()[i], c.keepsAlpha ? source.pixels()[i] : 255) << "alpha at " << i / 4;
        continue;
      }
      worst = std::max(worst, std::abs(int(loaded.pixels()[i]) - int(source.pixels()[i])));
    }
    EXPECT_LE(worst, c.tolerance);
  }
  EXPECT_EQ(engine::logErrorCount(), 0);
  // Only the finished files remain: no temporary left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 4);
}

TEST_F(ImageTest, RefusesDamagedData) {
  const Image source = gradient(64, 48);
  ASSERT_TRUE(source.saveToFile((dir_ / "p.png").string()));
  ASSERT_TRUE(source.saveToFile((dir_ / "j.jpg").string()));
  const std::vector<uint8_t> png = readFile(dir_ / "p.png");
  const std::vector<uint8_t> jpeg = readFile(dir_ / "j.jpg");

  // Both helpers take the bytes by value, so each case damages its own copy and the originals stay
  // whole.
  auto truncated = [](std::vector<uint8_t> bytes, size_t keep) {
    bytes.resize(keep);
    return bytes;
  };
  auto flipped = [](std::vector<uint8_t> bytes, size_t from) {
    // Inverts some bits in every seventh byte. Starting at 60 for the PNG leaves its 8-byte
    // signature and 25-byte header chunk intact, so the damage lies beyond the header.
    for (size_t i = from; i < bytes.size(); i += 7) bytes[i] ^= 0x5a;
    return bytes;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"text", {'h', 'e', 'l', 'l', 'o'}},
      {"png signature only", truncated(png, 8)},
      {"png cut in the header", truncated(png, 20)},
      {"png cut in the pixels", truncated(png, png.size() / 2)},
      {"png with damaged pixels", flipped(png, 60)},
      {"jpeg cut in the header", truncated(jpeg, 40)},
      {"jpeg cut in the pixels", truncated(jpeg, jpeg.size() * 2 / 3)},
      {"jpeg damaged", flipped(jpeg, 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The count below must be exactly one for this case alone, so the previous case's error has to
    // go first.
    engine::logClearJournal();
    Image image;
    EXPECT_FALSE(image.initWithBytes(c.bytes, c.name));
    EXPECT_TRUE(image.empty());
    EXPECT_EQ(image.width(), 0);
    EXPECT_EQ(engine::logErrorCount(), 1);
    EXPECT_NE(lastError().find(std::string("image: ") + c.name), std::string::npos) << lastError();
  }
}

TEST_F(ImageTest, RefusesPicturesOverTheSideLimit) {
  for (const char* name : {"wide.png", "tall.jpg"}) {
    SCOPED_TRACE(name);
    const bool wide = name[0] == 'w';
    // One pixel past the limit on one side and a single pixel on the other keeps the buffer small.
    // Building and saving such a picture succeeds; only loading refuses it.
    const int w = wide ? Image::kMaxSide + 1 : 1, h = wide ? 1 : Image::kMaxSide + 1;
    Image big;
    ASSERT_TRUE(big.initWithPixels(w, h, std::vector<uint8_t>(size_t(w) * h * 4, 200)));
    ASSERT_TRUE(big.saveToFile((dir_ / name).string()));
    engine::logClearJournal();
    Image loaded;
    EXPECT_FALSE(loaded.initWithFile((dir_ / name).string()));
    EXPECT_TRUE(loaded.empty());
    EXPECT_NE(lastError().find("8192"), std::string::npos) << lastError();
  }
  // Exactly at the limit is fine.
  Image edge;
  ASSERT_TRUE(edge.initWithPixels(Image::kMaxSide, 1, std::vector<uint8_t>(Image::kMaxSide * 4, 9)));
  ASSERT_TRUE(edge.saveToFile((dir_ / "edge.png").string()));
  EXPECT_TRUE(Image().initWithFile((dir_ / "edge.png").string()));
}

TEST_F(ImageTest, FailedSaveLeavesTheOldFile) {
  const fs::path path = dir_ / "keep.png";
  ASSERT_TRUE(gradient(4, 4).saveToFile(path.string()));
  const auto before = readFile(path);
  EXPECT_FALSE(gradient(4, 4).saveToFile((dir_ / "keep.gif").string()));
  // This one aims at the existing file itself, so an empty picture must be refused before anything
  // is written over it.
  EXPECT_FALSE(Image().saveToFile(path.string()));
  EXPECT_FALSE(gradient(4, 4).saveToFile((dir_ / "no-such-dir" / "x.png").string()));
  EXPECT_EQ(readFile(path), before);
  EXPECT_EQ(engine::logErrorCount(), 3);
  // The second path is a directory, which exists but cannot be read as a picture.
  for (const fs::path& unreadable : {dir_ / "absent.png", dir_}) {
    engine::logClearJournal();
    EXPECT_FALSE(Image().initWithFile(unreadable.string()));
    EXPECT_EQ(engine::logErrorCount(), 1);
    EXPECT_NE(lastError().find(unreadable.string()), std::string::npos);
  }
}

}  // namespace

// Shrinking averages the area each new pixel covers: whole blocks exactly, a uniform picture
// stays uniform at any ratio; pictures with transparency and growth are refused unchanged.
TEST(ImageShrink, AveragesTheCoveredArea) {
  Image blocks;
  // Each new pixel averages a 2x2 block. Red on the left is (0 + 100 + 20 + 0) / 4 = 30, on the
  // right (200 + 60 + 40 + 0) / 4 = 75.
  const std::vector<uint8_t> four = {0, 0, 0, 255, 100, 40, 8, 255, 200, 0, 0, 255, 60, 20, 4, 255,
                                     20, 0, 0, 255, 0, 0, 0, 255, 40, 8, 0, 255, 0, 0, 0, 255};
  ASSERT_TRUE(blocks.initWithPixels(4, 2, four));
  ASSERT_TRUE(blocks.shrinkOpaqueTo(2, 1));
  EXPECT_EQ(blocks.pixels(), (std::vector<uint8_t>{30, 10, 2, 255, 75, 7, 1, 255}));

  // Three rows into two: the middle one is shared, half to each.
  Image column;
  // Each new row covers one and a half old ones, so red is (0 + 90 / 2) / 1.5 = 30 and (90 / 2 +
  // 180) / 1.5 = 150.
  ASSERT_TRUE(column.initWithPixels(1, 3, {0, 30, 60, 255, 90, 120, 150, 255, 180, 210, 240, 255}));
  ASSERT_TRUE(column.shrinkOpaqueTo(1, 2));
  EXPECT_EQ(column.pixels(), (std::vector<uint8_t>{30, 60, 90, 255, 150, 180, 210, 255}));

  Image uniform;
  ASSERT_TRUE(uniform.initWithPixels(7, 5, [] {
    std::vector<uint8_t> p(7 * 5 * 4);
    for (size_t i = 0; i < p.size(); i += 4) p[i] = 91, p[i + 1] = 17, p[i + 2] = 203, p[i + 3] = 255;
    return p;
  }()));
  // Neither 7 to 3 nor 5 to 2 divides evenly, so weights that do not add up to one would shift the
  // colour.
  ASSERT_TRUE(uniform.shrinkOpaqueTo(3, 2));
  for (size_t i = 0; i < uniform.pixels().size(); i += 4)
    EXPECT_EQ((std::vector<uint8_t>(uniform.pixels().begin() + long(i), uniform.pixels().begin() + long(i) + 4)),
              (std::vector<uint8_t>{91, 17, 203, 255}));

  Image translucent;
  ASSERT_TRUE(translucent.initWithPixels(2, 2, std::vector<uint8_t>(16, 128)));
  EXPECT_FALSE(translucent.shrinkOpaqueTo(1, 1));
  // The picture is 3x2 by now, so a width of 4 counts as growth even though the height stays the
  // same.
  EXPECT_FALSE(uniform.shrinkOpaqueTo(4, 2)) << "never larger";
  EXPECT_EQ(translucent.width(), 2);
  EXPECT_EQ(uniform.width(), 3);
}
