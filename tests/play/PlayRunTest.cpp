// The whole game from launch, played by the desktop host headless from a script: the splash, a
// whole picture traced, the arrow and the next picture, the menu opened and the language
// switched, back closing the menu and back again ending the program. Screenshots of each step
// go to the build tree's test-artifacts/play-run.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <rapidjson/document.h>

#include "GameSlide.h"
#include "MenuLayer.h"
#include "PlayWorld.h"
#include "Settings.h"
#include "TrazelPoint.h"
#include "engine/app/SceneManager.h"
#include "engine/scene/ImageButton.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Sprite.h"
#include "engine/storage/KeyValueStore.h"

// POSIX leaves it to the program to declare this; it is handed to posix_spawn so that the host
// inherits the test's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// The game's 1366 x 768 points drawn at half the pixels a side, so the run stays quick.
constexpr int kWidth = 683;
constexpr int kHeight = 384;
// 384 pixels for 768 points. It has to change together with the window size above, or the scripted
// touches miss their targets.
constexpr float kPixelsPerPoint = 0.5f;

// A file that cannot be opened gives an empty string instead of an error; load() then yields a
// document that is not an object, which the test asserts on.
std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every node of the dumped tree whose class is `name`, in drawing order.
void collect(const rapidjson::Value& node, const std::string& name, std::vector<const rapidjson::Value*>& found) {
  // The parent is added before its children are searched. The pointers lead into the document, so
  // they hold only as long as it lives and is not changed.
  if (node.HasMember("class") && name == node["class"].GetString()) found.push_back(&node);
  if (node.HasMember("children")) {
    for (const rapidjson::Value& child : node["children"].GetArray()) collect(child, name, found);
  }
}

// Works in two halves: measure() builds the game's classes in this process to learn where to
// touch, then runHost() plays a script of those touches in a separate process, whose state dumps
// and pictures are read back from artifacts_.
class PlayRun : public PlayWorld {
 protected:
  void SetUp() override {
    // Skipping returns before the base set-up, so neither the temporary directory nor an engine is
    // made.
    if (!fs::exists(DOTGAME_HOST)) GTEST_SKIP() << "no host at " << DOTGAME_HOST;
    if (!fs::exists(fs::path(DOTGAME_ASSET_ROOT) / "json/en.json")) GTEST_SKIP() << "no assets at " << DOTGAME_ASSET_ROOT;
    PlayWorld::SetUp();
    artifacts_ = fs::path(PLAY_ARTIFACT_DIR) / "play-run";
    // Leftovers of an earlier run go first, so a screenshot found at the end of the test must come
    // from this run.
    fs::remove_all(artifacts_);
    fs::create_directories(artifacts_);
    // Lies inside the temporary root that the base class deletes, so the host starts with no saved
    // data but what the test stores; the artifacts lie elsewhere and stay.
    dataDir_ = root_ / "host-data";
    fs::create_directories(dataDir_);
  }

  // Where things stand on the screen, in points, measured on the game's own classes.
  struct Layout {
    std::vector<engine::Vec2> firstDots;
    engine::Vec2 secondDotOne;
    engine::Vec2 handle, languageButton, arrow;
  };

  // Uses the host's window size, so that the positions agree with what the host lays out. The
  // engine is closed before returning, and just plain coordinates leave the function.
  Layout measure(int first, int second) {
    makeEngine(kWidth, kHeight);
    Layout layout;
    MenuLayer* menu = MenuLayer::create();
    host_->addChild(menu);
    layout.handle = centreOf(menu->getDropDownHandle());
    // The box is built from the centre less half the size. A dot inside it could lose its touch to
    // the menu handle, and the picture would never be completed.
    engine::Rect handleBox(layout.handle.x - menu->getDropDownHandle()->contentSize().width / 2,
                           layout.handle.y - menu->getDropDownHandle()->contentSize().height / 2,
                           menu->getDropDownHandle()->contentSize().width,
                           menu->getDropDownHandle()->contentSize().height);
    // The handle is touched while the menu is closed, but the language button while it is open, so
    // the menu moves to its open place between the two measurements.
    menu->setPosition(0, menu->openRestY());
    layout.languageButton = centreOf(menu->getLanguageItem());
    const engine::Size visible = engine::SceneManager::instance().visibleSize();
    layout.arrow = {visible.width * 0.94f, visible.height * 0.1f};

    for (int value : {first, second}) {
      GameSlide* slide = GameSlide::createWithType(static_cast<GameSlide::PictureName>(value));
      EXPECT_NE(slide, nullptr) << value;
      // The ASSERT macros need a void function, so a null slide is tested again here and a partial
      // layout returned. If the first picture is the missing one, firstDots stays empty and the
      // caller stops on that.
      if (slide == nullptr) return layout;
      std::vector<engine::Vec2> dots;
      for (TrazelPoint* dot : *slide->getPointsArray()) {
        engine::Vec2 centre = dot->getRectOfNumber().origin;
        EXPECT_FALSE(handleBox.containsPoint(centre)) << "a dot of picture " << value << " lies under the menu handle";
        dots.push_back(centre);
      }
      if (value == first) {
        layout.firstDots = dots;
      } else {
        // The second picture is not traced; its first dot alone is touched, to hear the number
        // after the language switch.
        layout.secondDotOne = dots.front();
      }
    }
    step();
    closeEngine();
    return layout;
  }

  // A script line touching at a point in scene coordinates (the host takes window pixels).
  static std::string at(double time, const char* verb, engine::Vec2 point) {
    // Points count upwards from the bottom and window pixels downwards from the top. The point
    // (683, 384) at 4.5 seconds becomes "4.500 down 341.5 192.0".
    char line[96];
    std::snprintf(line, sizeof line, "%.3f %s %.1f %.1f\n", time, verb, static_cast<double>(point.x * kPixelsPerPoint),
                  static_cast<double>(kHeight - point.y * kPixelsPerPoint));
    return line;
  }
  std::string shot(double time, const std::string& name) const {
    return std::to_string(time) + " screenshot " + (artifacts_ / (name + ".png")).string() + "\n";
  }
  std::string state(double time, const std::string& name) const {
    return std::to_string(time) + " state " + (artifacts_ / (name + ".json")).string() + "\n";
  }

  // Returns the host's exit code, or -1 if it could not be started or did not exit normally, for
  // instance when a signal ended it. The wait has no time limit, so the script itself must bring
  // the host to an end.
  int runHost(const std::string& script) {
    const fs::path scriptPath = artifacts_ / "session.txt";
    std::ofstream(scriptPath) << script;
    // The locale is fixed so that the run begins in English whatever the machine's own setting.
    std::vector<std::string> args = {DOTGAME_HOST, "--headless", "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight),
                                     "--assets", DOTGAME_ASSET_ROOT, "--data-dir", dataDir_.string(),
                                     "--locale", "en_US.UTF-8", "--epoch", "0",
                                     "--script", scriptPath.string(), "--state", (artifacts_ / "end.json").string()};
    // The pointers lead into the strings of args, which must therefore stay unchanged until the
    // spawn; the null pointer marks the end of the list.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 2 is the host's standard error; kept in a file, it can be printed when the run
    // fails.
    posix_spawn_file_actions_addopen(&actions, 2, (artifacts_ / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // Reports failure through its return value, not errno, and takes argv[0] as a path without
    // searching PATH.
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  rapidjson::Document load(const std::string& name) const {
    rapidjson::Document document;
    document.Parse(readFile(artifacts_ / (name + ".json")).c_str());
    return document;
  }

  fs::path artifacts_;
  fs::path dataDir_;
};

TEST_F(PlayRun, FromLaunchThroughAPictureTheMenuAndTheLanguageToTheEnd) {
  // A known deal: the whale first (its dots keep clear of the menu handle), then the bus.
  const int first = static_cast<int>(GameSlide::PictureName::Whale);
  const int second = static_cast<int>(GameSlide::PictureName::Bus);
  const Layout layout = measure(first, second);
  ASSERT_FALSE(layout.firstDots.empty());
  {
    // The inner block closes the store before the host, another process, opens the same file.
    engine::KeyValueStore store((dataDir_ / "store.sqlite3").string());
    store.setString(Settings::kShuffleArrayKey, std::to_string(first) + "," + std::to_string(second) + ",30,40");
  }

  std::string script = shot(1.0, "1-splash");
  script += shot(4.0, "2-play");
  // From here t carries the time of the latest line, and each step adds to it, so that the script
  // stays in order when a pause is changed.
  double t = 4.5;
  script += at(t, "down", layout.firstDots.front());
  // One touch is held down through the whole picture. It already rests on dot 0, so the moves
  // start at index 1: at 4.55, 4.60 and so on.
  for (size_t i = 1; i < layout.firstDots.size(); ++i) script += at(t += 0.05, "move", layout.firstDots[i]);
  script += shot(t += 0.05, "3-all-dots");
  script += at(t += 0.05, "move", layout.firstDots.back());  // the movement that completes it
  script += at(t += 0.05, "up", layout.firstDots.back());
  script += shot(t += 0.5, "4-fading-in");
  // The fade has had two and a half seconds since the finger was lifted, so the picture should be
  // recorded as finished.
  script += state(t += 2.0, "traced");
  script += shot(t, "5-revealed");
  script += at(t += 0.2, "down", layout.arrow);
  script += at(t += 0.05, "up", layout.arrow);
  script += state(t += 0.5, "next");
  script += shot(t, "6-next-picture");
  script += at(t += 0.2, "down", layout.handle);
  script += at(t += 0.05, "up", layout.handle);
  // The pause lets the menu reach its open place, where the language button was measured.
  script += shot(t += 0.6, "7-menu-open");
  script += at(t += 0.1, "down", layout.languageButton);
  script += at(t += 0.05, "up", layout.languageButton);
  script += state(t += 0.3, "language");
  script += shot(t, "8-language-switched");
  script += std::to_string(t += 0.2) + " back\n";
  script += state(t += 0.5, "menu-closed");
  script += shot(t, "9-menu-closed");
  script += at(t += 0.2, "down", layout.secondDotOne);
  script += at(t += 0.05, "up", layout.secondDotOne);
  script += shot(t += 0.5, "10-russian-number");
  script += std::to_string(t += 0.5) + " back\n";
  script += std::to_string(t + 5) + " quit\n";  // not reached: back ends the program

  ASSERT_EQ(runHost(script), 0) << readFile(artifacts_ / "stderr.txt");

  // The tree may hold several game screens, and the active one is taken. The result points into
  // the document, which must outlive it.
  auto pageShowing = [](const rapidjson::Document& doc) -> const rapidjson::Value* {
    std::vector<const rapidjson::Value*> pages;
    collect(doc["scene"], "GameScreen", pages);
    for (const rapidjson::Value* page : pages) {
      if ((*page)["active"].GetBool()) return page;
    }
    return nullptr;
  };
  auto menuOpen = [](const rapidjson::Document& doc) {
    std::vector<const rapidjson::Value*> menus;
    collect(doc["scene"], "MenuLayer", menus);
    return !menus.empty() && (*menus.front())["menuOpen"].GetBool();
  };

  rapidjson::Document traced = load("traced");
  ASSERT_TRUE(traced.IsObject());
  const rapidjson::Value* page = pageShowing(traced);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ((*page)["picture"].GetInt(), first);
  EXPECT_TRUE((*page)["gameFinished"].GetBool());

  rapidjson::Document next = load("next");
  ASSERT_TRUE(next.IsObject());
  page = pageShowing(next);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ((*page)["picture"].GetInt(), second);
  EXPECT_FALSE((*page)["gameFinished"].GetBool());

  rapidjson::Document language = load("language");
  ASSERT_TRUE(language.IsObject());
  EXPECT_TRUE(menuOpen(language));
  rapidjson::Document closed = load("menu-closed");
  ASSERT_TRUE(closed.IsObject());
  EXPECT_FALSE(menuOpen(closed));

  rapidjson::Document end = load("end");
  ASSERT_TRUE(end.IsObject());
  std::vector<std::string> numbers;
  for (const rapidjson::Value& entry : end["audio"]["journal"].GetArray()) {
    // The operation is compared first and entries without a file are passed over, so that "file"
    // is read just where it exists.
    if (std::string(entry["operation"].GetString()) != "playEffect" || !entry.HasMember("file")) continue;
    std::string file = entry["file"].GetString();
    if (file.find("/numbers/") != std::string::npos) numbers.push_back(file);
  }
  ASSERT_FALSE(numbers.empty());
  // The first number comes from dot one of the whale, traced in English, and the last from dot one
  // of the bus, touched after the switch.
  EXPECT_EQ(numbers.front(), "sounds/en/numbers/1.mp3");
  EXPECT_EQ(numbers.back(), "sounds/ru/numbers/1.mp3") << "the number after the switch is Russian";
  int errors = 0;
  for (const rapidjson::Value& record : end["log"].GetArray()) {
    if (std::string(record["priority"].GetString()) == "E") {
      ++errors;
      // Reports each error record with its tag and text, so that a failed run shows what went
      // wrong and not just how many times.
      ADD_FAILURE() << record["tag"].GetString() << ": " << record["message"].GetString();
    }
  }
  EXPECT_EQ(errors, 0);
  for (const char* name : {"1-splash", "2-play", "5-revealed", "6-next-picture", "7-menu-open", "9-menu-closed"}) {
    EXPECT_TRUE(fs::exists(artifacts_ / (std::string(name) + ".png"))) << name;
  }
}

}  // namespace
