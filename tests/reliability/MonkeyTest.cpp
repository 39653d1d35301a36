// A seeded random player on the real game, in process, on the headless backends: touches and
// drags anywhere and on what is there to touch (dots, the arrow, the menu handle and switches,
// the more-games button, the panel and its close button), back presses (one that ends the game
// starts it again on the same data directory, as a relaunch would), background and foreground.
// After every event: exactly one page active at the origin and the other parked empty, the
// marked dots a prefix and the stored deck well formed. How long a frame takes is left to the
// benchmarks: a budget here would fail on a slow or busy machine.
//
// The default run plays one fixed seed, so every run plays the same game; DOTGAME_LONG=1 plays
// ten times as long from a seed taken from the clock; DOTGAME_MONKEY_SEED replays a given seed.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AppsShelf.h"
#include "GameApplication.h"
#include "GameLayer.h"
#include "GameScreen.h"
#include "GameSlide.h"
#include "LocalizationManager.h"
#include "MenuLayer.h"
#include "NullRenderBackend.h"
#include "Settings.h"
#include "TrazelPoint.h"
#include "Utils.h"
#include "engine/app/Engine.h"
#include "engine/app/SceneManager.h"
#include "engine/audio/AudioEngine.h"
#include "engine/backends/desktop/CurlHttpTransport.h"
#include "engine/base/Log.h"
#include "engine/files/FileSystem.h"
#include "engine/image/Image.h"
#include "engine/net/HttpClient.h"
#include "engine/platform/Platform.h"
#include "engine/scene/ImageButton.h"
#include "engine/scene/Menu.h"
#include "engine/scene/NotificationHub.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/storage/KeyValueStore.h"

namespace fs = std::filesystem;

// fontconfig keeps its configuration for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// A quarter of the usual window in each direction, in the game's aspect. Frames are built but not
// rasterised (the rasteriser has tests and a fuzzer of its own): the monkey is after the game.
constexpr int kWidth = 342;
constexpr int kHeight = 192;
constexpr double kFrame = 1.0 / 60.0;
constexpr unsigned long kDefaultSeed = 20261223;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The centre of a node's box, in window pixels (y down).
engine::Vec2 windowPoint(const engine::Node* node) {
  const engine::Rect box = node->boundingBox();
  engine::Vec2 centre{box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2};
  if (node->parent() != nullptr) centre = node->parent()->convertToWorldSpace(centre);
  const float scale = static_cast<float>(kHeight) / engine::SceneManager::instance().visibleSize().height;
  return {centre.x * scale, static_cast<float>(kHeight) - centre.y * scale};
}

bool shownInScene(const engine::Node* node) {
  for (; node != nullptr; node = node->parent())
    if (!node->isVisible()) return false;
  return true;
}

}  // namespace

class Monkey : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(fs::path(DOTGAME_ASSET_ROOT) / "json/en.json")) GTEST_SKIP() << "no assets at " << DOTGAME_ASSET_ROOT;
    std::string pattern = (fs::temp_directory_path() / "dotgame-monkey-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    startServer();
    makeAssetRoot();
  }

  void TearDown() override {
    closeGame();
    server_.stop();
    if (serverThread_.joinable()) serverThread_.join();
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }

  // The more-games picture comes from here, so the button, the panel and its close button exist.
  void startServer() {
    engine::Image picture;
    ASSERT_TRUE(picture.initWithPixels(64, 64, std::vector<uint8_t>(64 * 64 * 4, 200)));
    ASSERT_TRUE(picture.saveToFile((root_ / "icon.png").string()));
    icon_ = readFile(root_ / "icon.png");
    server_.Get(".*", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(icon_, "image/png");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    serverThread_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop() before the accept loop runs is lost and the join would wait for ever.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  // The generated assets, with both string tables sending the shelf to the loopback server.
  void makeAssetRoot() {
    assets_ = root_ / "assets";
    fs::create_directories(assets_ / "json");
    for (const char* folder : {"medium", "sounds"}) fs::create_directory_symlink(fs::path(DOTGAME_ASSET_ROOT) / folder, assets_ / folder);
    for (const char* table : {"en.json", "ru.json"}) {
      std::string text = readFile(fs::path(DOTGAME_ASSET_ROOT) / "json" / table);
      const std::string base = "http://127.0.0.1:" + std::to_string(port_) + "/more-games/";
      for (const auto& [key, address] : {std::pair{"APPS_SHELF_ICON_URL_ANDROID", base + table + ".png"},
                                         std::pair{"APPS_SHELF_SITE_URL_ANDROID", base}}) {
        const std::string empty = std::string("\"") + key + "\": \"\"";
        const size_t at = text.find(empty);
        ASSERT_NE(at, std::string::npos) << table << " ships " << key << " set";
        text.replace(at, empty.size(), std::string("\"") + key + "\": \"" + address + "\"");
      }
      std::ofstream(assets_ / "json" / table) << text;
    }
  }

  // What a new process would have: a fresh engine over the same data directory, fetching from
  // the loopback server as the headless host does.
  void launchGame() {
    engine::logSetEchoToStderr(false);
    engine::Backends backends =
        engine::backends::headless(std::make_unique<NullRenderBackend>(kWidth, kHeight), 1700000000 + launches_);
    backends.http = std::make_unique<engine::CurlHttpTransport>();
    backends.waitForTransfers = true;
    engine_ = std::make_unique<engine::Engine>(std::move(backends));
    engine::FileSystem::instance().setAssetRoot(assets_.string());
    engine::FileSystem::instance().setWritableDir((root_ / "data").string());
    engine::Platform::setLocale("en_US.UTF-8");
    application_ = std::make_unique<GameApplication>();
    ASSERT_TRUE(engine_->launch());
    ++launches_;
  }

  void closeGame() {
    engine_.reset();
    application_.reset();
  }

  GameLayer* gameLayer() const {
    engine::Scene* scene = engine::SceneManager::instance().runningScene();
    if (scene == nullptr || scene->children().empty()) return nullptr;
    return dynamic_cast<GameLayer*>(scene->children().front());
  }

  // Somewhere a player might touch now: something on screen that reacts, or anywhere.
  engine::Vec2 pickTarget() {
    std::vector<const engine::Node*> targets;
    if (GameLayer* layer = gameLayer()) {
      GameScreen* page = layer->getFirstScreen() && layer->getFirstScreen()->isActive() ? layer->getFirstScreen()
                                                                                        : layer->getSecondScreen();
      if (page != nullptr) {
        const auto& points = page->getPoints();
        // The next dot to reach, weighted up so that pictures do get finished.
        for (size_t i = 0; i < points.size(); ++i) {
          if (!points.at(i)->isCheck()) {
            for (int k = 0; k < 6; ++k) targets.push_back(points.at(i));
            break;
          }
        }
        if (!points.empty()) targets.push_back(points.at(random_() % points.size()));
      }
      if (engine::Node* arrowMenu = layer->childByTag(GameLayer::kArrowMenuTag);
          arrowMenu != nullptr && !arrowMenu->children().empty() && shownInScene(arrowMenu)) {
        for (int k = 0; k < 3; ++k) targets.push_back(arrowMenu->children().front());
      }
      if (MenuLayer* menu = layer->getMenuLayer()) {
        for (const engine::Node* node : {static_cast<const engine::Node*>(menu->getDropDownHandle()),
                                         static_cast<const engine::Node*>(menu->getDropUpHandle()),
                                         static_cast<const engine::Node*>(menu->getSoundItem()),
                                         static_cast<const engine::Node*>(menu->getMusicItem()),
                                         static_cast<const engine::Node*>(menu->getLanguageItem())})
          if (node != nullptr && shownInScene(node)) targets.push_back(node);
      }
      for (engine::Node* child : layer->children()) {
        if (AppsShelf* shelf = dynamic_cast<AppsShelf*>(child)) {
          if (shelf->getIconMenu() != nullptr && !shelf->getIconMenu()->children().empty())
            targets.push_back(shelf->getIconMenu()->children().front());
          if (shelf->getCloseMenu() != nullptr && !shelf->getCloseMenu()->children().empty())
            targets.push_back(shelf->getCloseMenu()->children().front());
          targets.push_back(shelf);
        }
      }
    }
    if (targets.empty() || random_() % 5 == 0) {
      return {static_cast<float>(random_() % kWidth), static_cast<float>(random_() % kHeight)};
    }
    engine::Vec2 point = windowPoint(targets[random_() % targets.size()]);
    point.x += static_cast<float>(static_cast<int>(random_() % 5) - 2);
    point.y += static_cast<float>(static_cast<int>(random_() % 5) - 2);
    return point;
  }

  // One frame. The engine waits for a download under way and runs its completion on the frame
  // after its send, so the run does not depend on how fast the server answers and replays from
  // its seed.
  void step() {
    engine_->frame(kFrame);
  }

  void fail(const std::string& what) {
    if (failure_.empty()) {
      failure_ = "seed " + std::to_string(seed_) + ", event " + std::to_string(event_) + " (" + lastEvent_ + "): " + what +
                 " (reproduce with DOTGAME_MONKEY_SEED=" + std::to_string(seed_) + ")";
    }
  }

  // One random event, then a few frames.
  void playEvent() {
    const unsigned roll = random_() % 100;
    if (fingerDown_) {
      // Moves towards targets (the tracing), the occasional cancel, else lifting the finger.
      if (roll < 80) {
        finger_ = pickTarget();
        lastEvent_ = "move";
        engine_->touch(engine::TouchPhase::Moved, finger_.x, finger_.y);
      } else {
        lastEvent_ = roll < 83 ? "cancel" : "up";
        engine_->touch(roll < 83 ? engine::TouchPhase::Cancelled : engine::TouchPhase::Ended, finger_.x, finger_.y);
        fingerDown_ = false;
      }
    } else if (roll < 80) {
      finger_ = pickTarget();
      lastEvent_ = "down";
      engine_->touch(engine::TouchPhase::Began, finger_.x, finger_.y);
      fingerDown_ = true;
    } else if (roll < 82) {
      // Rare: a back press with the menu closed ends the game, and a relaunch replays the splash.
      lastEvent_ = "nothing";
      if (random_() % 20 == 0) {
        lastEvent_ = "back";
        engine_->keyReleased(engine::kKeyBack);
      }
    } else if (roll < 84) {
      lastEvent_ = "background and foreground";
      engine_->enterBackground();
      step();
      engine_->enterForeground();
    } else {
      lastEvent_ = "wait";
    }
    lastEvent_ += " at " + std::to_string(static_cast<int>(finger_.x)) + "," + std::to_string(static_cast<int>(finger_.y));
    // Often several events in one frame, as a quick finger gives them; now and then a wait long
    // enough for the animations and the reveal to end.
    const unsigned pace = random_() % 100;
    const int frames = pace < 40 ? 0 : pace < 97 ? 1 : 1 + static_cast<int>(random_() % 90);
    for (int i = 0; i < frames && !engine_->programEnded(); ++i) step();
    if (engine_->programEnded()) {
      fingerDown_ = false;
      relaunchAndCheckWhatPersists();
    }
  }

  // The switches come back as they were, and the new launch deals the front of the stored deck.
  void relaunchAndCheckWhatPersists() {
    const bool sound = Settings::isSoundEnabled(), music = Settings::isMusicEnabled();
    const Local language = Settings::getCurrentLocal();
    const std::string deck = engine::KeyValueStore::instance().getString(Settings::kShuffleArrayKey, "");
    closeGame();
    launchGame();
    ++relaunches_;
    // The deal comes with the play scene, after the splash.
    for (int i = 0; i < 600 && gameLayer() == nullptr; ++i) step();
    if (Settings::isSoundEnabled() != sound || Settings::isMusicEnabled() != music ||
        Settings::getCurrentLocal() != language)
      fail("a switch changed across the relaunch");
    const std::vector<int> before = Utils::getArrayFromString(deck, ',');
    const std::vector<int> after =
        Utils::getArrayFromString(engine::KeyValueStore::instance().getString(Settings::kShuffleArrayKey, ""), ',');
    if (before.size() > 1 && std::vector<int>(before.begin() + 1, before.end()) != after)
      fail("the relaunch did not deal the front of the stored deck");
  }

  void checkInvariants() {
    std::vector<int> deck = Utils::getArrayFromString(engine::KeyValueStore::instance().getString(Settings::kShuffleArrayKey, ""), ',');
    std::set<int> distinct(deck.begin(), deck.end());
    if (distinct.size() != deck.size()) fail("the stored deck holds a picture twice");
    if (!deck.empty() && (*distinct.begin() < 0 || *distinct.rbegin() >= GameSlide::kPictureCount))
      fail("the stored deck holds a value outside the groups");

    GameLayer* layer = gameLayer();
    if (layer == nullptr) return;  // still the splash
    GameScreen* first = layer->getFirstScreen();
    GameScreen* second = layer->getSecondScreen();
    if (first == nullptr || second == nullptr) return fail("the play scene has no pages");
    if (first->isActive() == second->isActive()) return fail("not exactly one page is active");
    GameScreen* active = first->isActive() ? first : second;
    GameScreen* parked = active == first ? second : first;
    if (active->position().x != 0 || active->position().y != 0) fail("the active page is not at the origin");
    const float parkedX = engine::SceneManager::instance().visibleSize().width;
    if (parked->position().x != parkedX || parked->position().y != 0) fail("the other page is not parked");
    if (parked->getPictureValue() != -1 || !parked->getPoints().empty()) fail("the parked page is not empty");

    const auto& points = active->getPoints();
    bool unmarkedSeen = false;
    for (size_t i = 0; i < points.size(); ++i) {
      if (!points.at(i)->isCheck()) unmarkedSeen = true;
      else if (unmarkedSeen) fail("dot " + std::to_string(i + 1) + " is marked after an unmarked one");
    }
    if (active != lastActive_ || active->getPictureValue() != lastPicture_) {
      if (active->getPictureValue() >= 0) ++dealt_;
      lastActive_ = active;
      lastPicture_ = active->getPictureValue();
    }
    for (engine::Node* child : layer->children()) {
      if (AppsShelf* shelf = dynamic_cast<AppsShelf*>(child)) {
        const bool open = shelf->getPanelState() == AppsShelf::PanelState::Open;
        if (open && !shelfWasOpen_) ++shelfOpenings_;
        shelfWasOpen_ = open;
      }
    }
    if (active->isGameFinished() && !countedFinish_) {
      ++finished_;
      countedFinish_ = true;
    } else if (!active->isGameFinished()) {
      countedFinish_ = false;
    }
  }

  fs::path root_, assets_;
  httplib::Server server_;
  std::thread serverThread_;
  std::string icon_;
  int port_ = 0;
  std::unique_ptr<engine::Engine> engine_;
  std::unique_ptr<GameApplication> application_;
  std::mt19937 random_;
  unsigned long seed_ = 0;
  long event_ = 0;
  std::string failure_;
  std::string lastEvent_ = "launch";
  bool fingerDown_ = false;
  engine::Vec2 finger_;
  int launches_ = 0, relaunches_ = 0;
  long dealt_ = 0, finished_ = 0;
  const GameScreen* lastActive_ = nullptr;
  int lastPicture_ = -2;
  bool countedFinish_ = false;
  bool shelfWasOpen_ = false;
  long shelfOpenings_ = 0;
};

TEST_F(Monkey, RandomPlayKeepsThePlaySceneConsistent) {
  const char* longText = std::getenv("DOTGAME_LONG");
  const bool longMode = longText != nullptr && std::string(longText) == "1";
  const char* seedText = std::getenv("DOTGAME_MONKEY_SEED");
  if (seedText != nullptr)
    seed_ = std::strtoul(seedText, nullptr, 10);
  else if (longMode)
    seed_ = static_cast<unsigned long>(std::chrono::system_clock::now().time_since_epoch().count() % 1000000007);
  else
    seed_ = kDefaultSeed;
  random_.seed(static_cast<std::mt19937::result_type>(seed_));
  const long events = longMode ? 2000000 : 200000;
  const long pictures = longMode ? 3000 : 300;
  std::printf("monkey: seed %lu\n", seed_);
  std::fflush(stdout);

  launchGame();
  for (event_ = 0; failure_.empty() && (event_ < events || (dealt_ < pictures && event_ < 3 * events)); ++event_) {
    playEvent();
    checkInvariants();
    if (event_ % 20000 == 0) {
      std::printf("monkey: event %ld, %ld pictures dealt, %ld finished\n", event_, dealt_, finished_);
      std::fflush(stdout);
    }
  }
  std::printf("monkey: seed %lu, %ld events, %ld pictures dealt, %ld finished, %ld panel openings, %d relaunches\n",
              seed_, event_, dealt_, finished_, shelfOpenings_, relaunches_);
  EXPECT_TRUE(failure_.empty()) << failure_;
  EXPECT_GE(dealt_, pictures);
  // The player must have reached every part of the scene, or the invariants proved little.
  EXPECT_GT(finished_, 0);
  EXPECT_GT(shelfOpenings_, 0);
  EXPECT_GT(relaunches_, 0);
}
