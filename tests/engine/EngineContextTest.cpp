// The engine as one context: a run's world is built by constructing an Engine and taken down
// by destroying it, so a second engine after a first sees nothing of it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/app/SceneManager.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/JsonWriter.h"
#include "engine/base/Log.h"
#include "engine/files/FileSystem.h"
#include "engine/net/HttpClient.h"
#include "engine/platform/Platform.h"
#include "engine/scene/BitmapLabel.h"
#include "engine/scene/NotificationHub.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/storage/KeyValueStore.h"
#include "engine/textures/TextureCache.h"
#include "engine/webview/WebView.h"
#include "tests/engine/AssetDir.h"
#include "tests/engine/RecordingBackend.h"

namespace enginetest {
namespace {

// Builds engines one after another in a single test. The services reached through instance()
// belong to the engine alive at the moment, so the first one has to be destroyed before the next
// is started.
class EngineContextTest : public ::testing::Test {
 protected:
  // No engine is alive here or in TearDown, so this changes the process's setting, from which
  // later runs start; it has to be turned back on for the tests that follow.
  void SetUp() override { engine::logSetEchoToStderr(false); }
  void TearDown() override { engine::logSetEchoToStderr(true); }

  // A fresh engine on the test's directories, as every run of the game starts.
  std::unique_ptr<engine::Engine> start() {
    // The engine comes first because the file system that receives the directory is part of it.
    // The run number gives separate folders, 0 and then 1, so saved files cannot carry over
    // either.
    auto made = std::make_unique<engine::Engine>(std::make_unique<RecordingBackend>(683, 384));
    engine::FileSystem::instance().setWritableDir(data_.root() + "/" + std::to_string(runs_++));
    return made;
  }
  // The whole state as JSON text, copied into a string that outlives the writer and the engine, so
  // two runs can be compared with one ==.
  static std::string state(engine::Engine& engine) {
    engine::JsonWriter writer;
    engine.writeState(writer);
    return writer.text().data();
  }
  static int fontLines() {
    int count = 0;
    for (const engine::LogRecord& record : engine::logJournal()) count += record.tag == "label";
    return count;
  }

  AssetDir assets_;
  AssetDir data_;
  int runs_ = 0;
};

TEST_F(EngineContextTest, ASecondEngineSeesNothingOfTheFirst) {
  // The reference state is taken before any service is used; the second engine has to match it
  // exactly.
  auto first = start();
  const std::string freshState = state(*first);
  const std::string freshLanguage = engine::Platform::deviceLanguage();

  // Use every service the way a run of the game does.
  assets_.install();
  assets_.picture("medium/dot.png", 8, 8);
  // Lets the sprite below find medium/dot.png under the bare name dot.png.
  engine::FileSystem::instance().addSearchPath("medium");
  engine::Platform::setLocale("ru_RU.UTF-8");
  engine::KeyValueStore::instance().setInt("key_setting_language", 1);
  int posts = 0, sectionWrites = 0;
  // The address of posts serves only as the observer's identity, and again as the key of the run
  // slot below.
  engine::NotificationHub::instance().addObserver(&posts, "ping", [&](engine::RefCounted*) { ++posts; });
  // The section is called whenever the state is written, which makes sectionWrites a count of
  // state() calls that still know it.
  engine::HookRegistry::instance().setStateSection("extra", [&](engine::JsonWriter& writer) {
    ++sectionWrites;
    writer.Null();
  });
  auto slotObject = std::make_shared<int>(7);
  std::weak_ptr<int> slotWatch = slotObject;
  // Moving the pointer in leaves the slot as the only owner, so the weak pointer expires exactly
  // when the engine lets go.
  first->runSlot(&posts) = std::move(slotObject);
  engine::Scene* scene = engine::Scene::create();
  engine::SceneManager::instance().runFirstScene(scene);
  scene->addChild(engine::Sprite::create("dot.png"));
  scene->scheduleOnce([](float) {}, "later", 10);
  scene->addChild(engine::WebView::create());
  ASSERT_EQ(engine::BitmapLabel::create("1", "missing.fnt"), nullptr);
  ASSERT_EQ(fontLines(), 1);
  engine::AudioEngine::instance().playEffect("missing.mp3");
  engine::HttpClient::shared().send({"http://pictures.test/icon.png", engine::HttpMethod::Get, "img.png", {}});
  first->frame(1.0 / 60);
  // Guards the comparison further down: if all this use had left the state as it was, equal states
  // would prove nothing. This call is also the single section write expected next.
  ASSERT_NE(state(*first), freshState);
  ASSERT_EQ(sectionWrites, 1);
  first.reset();
  EXPECT_TRUE(slotWatch.expired()) << "what the game kept for the run goes with it";

  auto second = start();
  EXPECT_EQ(state(*second), freshState) << "frames, time, scene, log, store, audio, http, web views, textures, sections";
  second->frame(1.0 / 60);
  engine::NotificationHub::instance().post("ping");
  EXPECT_EQ(posts, 0);
  // The second engine's state was written above, yet the count stays at 1, so the section is gone.
  EXPECT_EQ(sectionWrites, 1);
  EXPECT_EQ(second->runSlot(&posts), nullptr);
  EXPECT_TRUE(engine::FileSystem::instance().searchPaths().empty());
  EXPECT_EQ(engine::Platform::deviceLanguage(), freshLanguage);
  EXPECT_EQ(engine::Platform::calendarSeconds(), 0);
  EXPECT_EQ(engine::TextureCache::instance().size(), 0u);
  EXPECT_EQ(engine::HttpClient::shared().pendingCount(), 0u);
  EXPECT_EQ(engine::KeyValueStore::instance().getInt("key_setting_language", 0), 0);
  // The asset root went with the first engine and has to be set again.
  assets_.install();
  EXPECT_EQ(engine::BitmapLabel::create("1", "missing.fnt"), nullptr);
  // A remembered failure would give 0 here, and a journal carried over would give 2.
  EXPECT_EQ(fontLines(), 1) << "the font cache is the run's: the broken font is read and reported again";
}

// Each run has a log of its own: what it sets and writes stays with it, and the next run starts
// from the process's settings. A run's journal begins with what the host wrote while setting it up.
TEST_F(EngineContextTest, EachRunKeepsItsOwnLogSettingsAndLines) {
  auto messages = [] {
    std::vector<std::string> lines;
    for (const engine::LogRecord& record : engine::logJournal()) lines.push_back(record.message);
    return lines;
  };
  // Empties the journal used while no engine is alive, so lines left by earlier tests cannot get
  // into the comparisons.
  engine::logClearJournal();
  ENGINE_LOGI("host", "setting up");
  auto first = start();
  EXPECT_EQ(messages(), (std::vector<std::string>{"setting up"}));
  engine::logSetMinimumPriority(engine::LogPriority::Error);
  ENGINE_LOGW("game", "below the run's minimum");
  EXPECT_EQ(messages(), (std::vector<std::string>{"setting up"}));
  first->frame(1.0 / 60);
  first.reset();

  EXPECT_TRUE(messages().empty()) << "the run's lines went with it";
  // A debug line is below the Error minimum set in the first run, so its arrival shows that the
  // minimum is back to the process's.
  ENGINE_LOGD("host", "between the runs");
  EXPECT_EQ(messages(), (std::vector<std::string>{"between the runs"})) << "the first run's minimum stayed with it";
  auto second = start();
  ENGINE_LOGD("game", "in the second run");
  EXPECT_EQ(messages(), (std::vector<std::string>{"between the runs", "in the second run"}));
}

}  // namespace
}  // namespace enginetest
