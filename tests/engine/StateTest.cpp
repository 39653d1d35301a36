// A small scene run headless on the software renderer, its state dump read back as JSON and
// its frame read back as pixels.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/app/SceneManager.h"
#include "engine/base/Hooks.h"
#include "engine/base/JsonWriter.h"
#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/image/Image.h"
#include "engine/render/SoftwareRenderBackend.h"
#include "engine/scene/BitmapLabel.h"
#include "engine/scene/ColorLayer.h"
#include "engine/scene/MoveTo.h"
#include "engine/scene/Scene.h"
#include "engine/scene/ShapeNode.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SystemLabel.h"
#include "engine/text/SystemFont.h"
#include "engine/textures/Texture.h"
#include "engine/textures/TextureCache.h"
#include "tests/engine/AssetDir.h"

namespace enginetest {
namespace {

namespace game {
// A game-side class with a field of its own in the dump.
class Badge : public engine::Sprite {
 public:
  static Badge* create(const std::string& file) {
    auto* b = new Badge();
    if (!b->initWithFile(file)) {
      delete b;
      return nullptr;
    }
    b->autorelease();
    return b;
  }

 protected:
  void writeStateFields(engine::JsonWriter& w) const override {
    Sprite::writeStateFields(w);
    w.Key("badge");
    w.Bool(true);
  }
};
}  // namespace game

class StateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 683 x 384 pixels: half a 1366 x 768 screen, so one point is half a pixel.
    auto backend = std::make_unique<engine::SoftwareRenderBackend>(683, 384);
    engine = std::make_unique<engine::Engine>(std::move(backend));
    engine::SceneManager::instance().setDesignResolution(1280, 768, engine::ResolutionPolicy::FixedHeight);
    assets.install();
  }
  void TearDown() override { engine.reset(); }

  rapidjson::Document state() {
    engine::JsonWriter writer;
    engine->writeState(writer);
    rapidjson::Document doc;
    doc.Parse(writer.text().data());
    EXPECT_FALSE(doc.HasParseError());
    return doc;
  }

  AssetDir assets;
  std::unique_ptr<engine::Engine> engine;
};

TEST_F(StateTest, ScriptedSceneDumpsItsTreeAndDrawsIt) {
  assets.picture("medium/dot_blue.png", 40, 40, 0, 0, 255);
  assets.picture("medium/font_0.png", 16, 16, 255, 255, 255);
  {
    std::ofstream fnt(assets.root() + "/medium/font.fnt");
    fnt << "info face=\"t\" size=10\n"
           "common lineHeight=12 base=10 scaleW=16 scaleH=16 pages=1\n"
           "page id=0 file=\"font_0.png\"\n"
           "chars count=1\n"
           "char id=55 x=0 y=0 width=6 height=10 xoffset=0 yoffset=1 xadvance=7 page=0\n";
  }
  engine::FileSystem::instance().addSearchPath("medium");

  engine::Scene* scene = engine::Scene::create();
  auto* backdrop = engine::ColorLayer::create({255, 255, 255, 255});
  scene->addChild(backdrop, 0);
  auto* dot = game::Badge::create("dot_blue.png");
  ASSERT_NE(dot, nullptr);
  dot->setPosition(100, 100);
  dot->setTag(1000);
  scene->addChild(dot, 2);
  auto* label = engine::BitmapLabel::create("77", "font.fnt");
  ASSERT_NE(label, nullptr);
  dot->addChild(label, 1);
  label->setPosition(20, 20);
  auto* lines = engine::ShapeNode::create(2);
  const engine::Vec2 quad[4] = {{300, 300}, {500, 300}, {500, 320}, {300, 320}};
  lines->drawPolygon(quad, {1, 0.2f, 0.52156866f, 1}, 0, {1, 0.2f, 0.52156866f, 1});
  lines->drawDisc({300, 310}, 8, {1, 0.2f, 0.52156866f, 1});
  scene->addChild(lines, 1);
  engine::SceneManager::instance().runFirstScene(scene);
  dot->runAction(engine::MoveTo::create(1.0f, {200, 100}));

  for (int i = 0; i < 30; ++i) engine->frame(1.0 / 60.0);

  rapidjson::Document doc = state();
  EXPECT_EQ(doc["frame"].GetInt(), 30);
  EXPECT_DOUBLE_EQ(doc["time"].GetDouble(), 0.5);
  const auto& metrics = doc["metrics"];
  EXPECT_EQ(metrics["visibleSize"][0].GetInt(), 1366);
  EXPECT_EQ(metrics["visibleSize"][1].GetInt(), 768);
  EXPECT_EQ(metrics["frameSize"][0].GetInt(), 683);
  EXPECT_TRUE(metrics["frameLoopRunning"].GetBool());
  EXPECT_EQ(metrics["frameInterval"].GetDouble(), 1.0 / 60.0);

  const auto& root = doc["scene"];
  EXPECT_STREQ(root["class"].GetString(), "Scene");
  const auto& kids = root["children"];
  ASSERT_EQ(kids.Size(), 3u);  // z order: backdrop 0, lines 1, dot 2
  EXPECT_STREQ(kids[0]["class"].GetString(), "ColorLayer");
  EXPECT_STREQ(kids[1]["class"].GetString(), "ShapeNode");
  EXPECT_EQ(kids[1]["polygons"].GetInt(), 1);
  const auto& badge = kids[2];
  EXPECT_STREQ(badge["class"].GetString(), "Badge");
  EXPECT_TRUE(badge["badge"].GetBool());
  EXPECT_EQ(badge["tag"].GetInt(), 1000);
  EXPECT_EQ(badge["z"].GetInt(), 2);
  EXPECT_STREQ(badge["texture"].GetString(), "medium/dot_blue.png");
  EXPECT_EQ(badge["runningActions"].GetInt(), 1);
  EXPECT_EQ(badge["position"][0].GetDouble(), 150);  // halfway through the move
  EXPECT_EQ(badge["contentSize"][0].GetInt(), 40);
  const auto& text = badge["children"][0];
  EXPECT_STREQ(text["class"].GetString(), "BitmapLabel");
  EXPECT_STREQ(text["text"].GetString(), "77");
  EXPECT_EQ(text["contentSize"][0].GetInt(), 14);
  EXPECT_EQ(text["contentSize"][1].GetInt(), 12);
  // The label's anchor (its centre) sits at (20, 20) in the 40x40 dot centred at (150, 100).
  EXPECT_EQ(text["worldPosition"][0].GetInt(), 150);
  EXPECT_EQ(text["worldPosition"][1].GetInt(), 100);
  EXPECT_TRUE(doc["log"].IsArray());
  ASSERT_TRUE(doc.HasMember("textures"));
  EXPECT_EQ(doc["textures"].Size(), 2u);

  // Pixels: points are halved and y flipped. The dot's centre (150, 100) is pixel (75, 334).
  engine::Image frame;
  ASSERT_TRUE(engine->renderer().readFrame(frame));
  auto pixel = [&](int x, int y) {
    const uint8_t* p = &frame.pixels()[(static_cast<size_t>(y) * 683 + static_cast<size_t>(x)) * 4];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(pixel(70, 340), (std::array<int, 3>{0, 0, 255}));    // blue dot
  EXPECT_EQ(pixel(200, 226), (std::array<int, 3>{255, 51, 133}));  // pink band (400, 310)
  EXPECT_EQ(pixel(600, 50), (std::array<int, 3>{255, 255, 255}));  // white backdrop

  std::string shot = assets.root() + "/shot.png";
  EXPECT_TRUE(engine->writeScreenshot(shot));
  engine::Image back;
  EXPECT_TRUE(back.initWithFile(shot));
  EXPECT_EQ(back.width(), 683);
}

TEST_F(StateTest, SystemLabelFallsBackToASansFontAndKeepsItsText) {
  // No font of this name is installed: the fallback still renders Cyrillic.
  engine::SystemLabel* label = engine::SystemLabel::create("Нажми на замок", "Calibry", 40);
  ASSERT_NE(label, nullptr);
  EXPECT_GT(label->contentSize().width, 100);
  EXPECT_GT(label->contentSize().height, 20);
  label->setColor({0, 0, 0});
  float width = label->contentSize().width;
  EXPECT_TRUE(label->setText("Нажми"));
  EXPECT_LT(label->contentSize().width, width);
  EXPECT_EQ(label->text(), "Нажми");
  engine->frame(1.0 / 60.0);
}

// Text from a table or a download can be any length: the label keeps it whole but draws only
// its first KiB, so a 10 MiB text costs no more to show than that.
TEST_F(StateTest, SystemLabelDrawsAtMostAKibibyteOfItsText) {
  const std::string head(1024, 'w');
  engine::SystemLabel* cut = engine::SystemLabel::create(head + "\u2026", "Calibry", 20);
  ASSERT_NE(cut, nullptr);
  for (const std::string& text : {head + "w", head + std::string(10 << 20, 'w')}) {
    SCOPED_TRACE(text.size());
    engine::SystemLabel* label = engine::SystemLabel::create(text, "Calibry", 20);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().size(), text.size());
    EXPECT_EQ(label->contentSize(), cut->contentSize());
  }
  // A character is never cut in half: the ellipsis follows the last whole one.
  const std::string cyrillic = std::string(1023, 'w') + "\u0436\u0436";
  engine::SystemLabel* whole = engine::SystemLabel::create(std::string(1023, 'w') + "\u2026", "Calibry", 20);
  engine::SystemLabel* label = engine::SystemLabel::create(cyrillic, "Calibry", 20);
  ASSERT_NE(whole, nullptr);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->contentSize(), whole->contentSize());
}

TEST_F(StateTest, RemovedTextureIsReloadedFromTheFile) {
  std::string path = assets.picture("img.png", 10, 10);
  engine::Ref<engine::Sprite> first = engine::Sprite::create(path);
  ASSERT_NE(first.get(), nullptr);
  auto& cache = engine::TextureCache::instance();
  EXPECT_EQ(cache.names(), (std::vector<std::string>{"img.png"}));
  assets.picture("img.png", 20, 10);  // a new download over the old file
  cache.removeTexture("img.png");
  EXPECT_EQ(cache.size(), 0u);
  engine::Sprite* second = engine::Sprite::create(path);
  EXPECT_EQ(second->contentSize().width, 20);
  EXPECT_EQ(first->contentSize().width, 10) << "a sprite keeps the texture it shows";
  first = nullptr;
  engine->frame(1.0 / 60.0);
}

// A store value or a log line can hold any bytes; the state file stays JSON, with each byte
// that is not well-formed UTF-8 replaced by U+FFFD and everything else kept.
TEST_F(StateTest, TheStateFileIsValidUtf8WhateverItsStringsHold) {
  struct Case {
    std::string in, out;
  };
  const std::string bad = "\xEF\xBF\xBD";
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"\xD0\xBA\xD0\xBE\xD1\x82 \xF0\x9F\x90\xB1", "\xD0\xBA\xD0\xBE\xD1\x82 \xF0\x9F\x90\xB1"},
      {std::string("\x00\xFF", 2), std::string("\x00", 1) + bad},
      {"a\xC3", "a" + bad},                    // cut off
      {"\xC0\xAF", bad + bad},                // overlong
      {"\xED\xA0\x80", bad + bad + bad},      // a surrogate
      {"\xF4\x90\x80\x80", bad + bad + bad + bad},  // past U+10FFFF
      {"\x80x", bad + "x"},
  };
  engine::HookRegistry::instance().setStateSection("strings", [&](engine::JsonWriter& writer) {
    writer.StartArray();
    for (const Case& c : cases) writer.String(c.in.data(), static_cast<rapidjson::SizeType>(c.in.size()));
    writer.EndArray();
  });
  const std::string path = assets.root() + "/state.json";
  ASSERT_TRUE(engine->writeStateFile(path));
  std::ifstream in(path, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseValidateEncodingFlag>(text.c_str(), text.size());
  ASSERT_FALSE(doc.HasParseError()) << doc.GetParseError() << " at " << doc.GetErrorOffset();
  const auto& strings = doc["strings"];
  ASSERT_EQ(strings.Size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(std::string(strings[rapidjson::SizeType(i)].GetString(), strings[rapidjson::SizeType(i)].GetStringLength()),
              cases[i].out)
        << i;
}

// A picture decoded ahead of time loads as it would have; one that cannot be decoded is met
// again by the load, which logs it once as it always does; a file written anew while its
// decode was under way is read anew.
TEST_F(StateTest, PrefetchedPicturesLoadAsWithoutAndFailuresLogOnTheLoad) {
  auto& cache = engine::TextureCache::instance();
  cache.setPrefetching(true);
  assets.picture("ahead.png", 12, 7);
  std::ofstream(assets.root() + "/broken.png") << "not a picture";
  std::ofstream(assets.root() + "/broken2.png") << "not a picture";
  assets.picture("img.png", 10, 10);
  ::engine::logClearJournal();
  for (const char* name : {"ahead.png", "broken.png", "img.png", "ahead.png", "missing.png"}) cache.prefetch(name);
  EXPECT_EQ(cache.prefetched(), 3u) << "once each, and nothing for a missing file";
  EXPECT_TRUE(::engine::logJournal().empty()) << "the worker logs nothing";

  engine::Sprite* ahead = engine::Sprite::create("ahead.png");
  ASSERT_NE(ahead, nullptr);
  EXPECT_EQ(ahead->contentSize().width, 12);
  EXPECT_EQ(ahead->contentSize().height, 7);
  EXPECT_EQ(engine::Sprite::create("broken.png"), nullptr);
  EXPECT_EQ(engine::Sprite::create("broken2.png"), nullptr);  // never prefetched
  std::vector<std::string> messages;
  for (const auto& record : ::engine::logJournal()) messages.push_back(record.message);
  ASSERT_EQ(messages.size(), 2u);
  std::string unprefetched = messages[1];
  unprefetched.replace(unprefetched.find("broken2.png"), 11, "broken.png");
  EXPECT_EQ(messages[0], unprefetched) << "the same line as a load that was never prefetched";

  assets.picture("img.png", 20, 10);
  cache.removeTexture("img.png");
  engine::Sprite* img = engine::Sprite::create("img.png");
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->contentSize().width, 20);
  EXPECT_EQ(cache.prefetched(), 0u);
  cache.setPrefetching(false);
  engine->frame(1.0 / 60.0);
}

// A host that fetches ahead instead of decoding is handed each name as the game gave it,
// missing files too, and nothing is looked up or decoded: the load still works as without.
TEST_F(StateTest, FetchingAheadHandsOverTheNamesAndDecodesNothing) {
  auto& cache = engine::TextureCache::instance();
  std::vector<std::string> asked;
  cache.setFetchAhead([&asked](const std::string& name) { asked.push_back(name); });
  EXPECT_TRUE(cache.prefetching());
  assets.picture("ahead.png", 12, 7);
  for (const char* name : {"ahead.png", "not-here-yet.png"}) cache.prefetch(name);
  EXPECT_EQ(asked, (std::vector<std::string>{"ahead.png", "not-here-yet.png"}));
  EXPECT_EQ(cache.prefetched(), 0u);
  engine::Sprite* ahead = engine::Sprite::create("ahead.png");
  ASSERT_NE(ahead, nullptr);
  EXPECT_EQ(ahead->contentSize().width, 12);
  cache.setFetchAhead({});
  EXPECT_FALSE(cache.prefetching());
}

// With a cover size set, an opaque picture larger than what covers the frame keeps only the
// pixels that cover it, and still counts as its full size; a translucent one stays whole.
TEST_F(StateTest, PicturesLargerThanTheFrameAreKeptAtTheSizeThatCoversIt) {
  auto& cache = engine::TextureCache::instance();
  cache.setCoverSize(683, 384);
  assets.picture("wide.png", 2049, 1024);  // covers at 0.375: 769 x 384
  std::vector<uint8_t> clear(1000 * 1000 * 4, 0);
  engine::Image translucent;
  ASSERT_TRUE(translucent.initWithPixels(1000, 1000, clear));
  ASSERT_TRUE(translucent.saveToFile(assets.root() + "/clear.png"));
  engine::Texture* wide = cache.load("wide.png");
  engine::Texture* glass = cache.load("clear.png");
  ASSERT_TRUE(wide && glass);
  EXPECT_EQ(wide->backendTexture()->width(), 769);
  EXPECT_EQ(wide->backendTexture()->height(), 384);
  EXPECT_EQ(wide->pixelWidth(), 2049);
  EXPECT_EQ(wide->pixelHeight(), 1024);
  EXPECT_EQ(glass->backendTexture()->width(), 1000);
  cache.setCoverSize(0, 0);
  engine->frame(1.0 / 60.0);
}

}  // namespace
}  // namespace enginetest

// Fontconfig keeps its configuration for the life of the process; that is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
