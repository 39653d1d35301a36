// The whole game as the desktop host runs it headless: launch, splash and hand-over, metrics.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <rapidjson/document.h>

// POSIX leaves it to the program to declare this variable; spawnHost() passes it on so the host
// inherits the test's environment.
extern char** environ;

namespace fs = std::filesystem;

// Drives the host as a separate process and judges it by its exit status and the JSON it leaves
// behind. state_ is parsed anew by each run(), so references and pointers into it must not be used
// after the next run().
class HeadlessRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // A missing host or asset root skips the test instead of failing it. The skip leaves dir_
    // empty, which is why TearDown() checks it before removing anything.
    if (!fs::exists(DOTGAME_HOST)) GTEST_SKIP() << "no host at " << DOTGAME_HOST;
    if (!fs::exists(fs::path(DOTGAME_ASSET_ROOT) / "json/en.json")) GTEST_SKIP() << "no assets at " << DOTGAME_ASSET_ROOT;
    std::string pattern = (fs::temp_directory_path() / "dotgame-run-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }

  // Runs the host headless for `frames` frames at `size` and parses the state it writes at the
  // end into state_. Each run starts on a fresh store, so the same picture is dealt each time.
  void run(const std::string& size, int frames, const std::string& script = "") {
    std::string statePath = (dir_ / "state.json").string();
    // The counter gives data0, data1 and so on, so nothing stored by one run reaches the next,
    // while state.json is overwritten in place.
    fs::path data = dir_ / ("data" + std::to_string(runs_++));
    std::vector<std::string> args = {DOTGAME_HOST, "--headless", "--size", size, "--frames", std::to_string(frames),
                                     "--assets", DOTGAME_ASSET_ROOT, "--data-dir", data.string(),
                                     "--locale", "en_US.UTF-8", "--epoch", "0", "--state", statePath};
    if (!script.empty()) {
      // The temporary stream is closed at the end of this statement, so the script is complete on
      // disk before the host starts.
      std::ofstream(dir_ / "script.txt") << script;
      args.push_back("--script");
      args.push_back((dir_ / "script.txt").string());
    }
    // A fatal assertion only leaves the function it is in. This wrapper stops run() too, which
    // otherwise would go on to load a state file left by an earlier run.
    ASSERT_NO_FATAL_FAILURE(spawnHost(args, dir_ / "stdout.txt"));
    ASSERT_TRUE(load(statePath, state_));
  }

  // Runs the host with `args` (args[0] is the host), standard output to `out`; fails the test
  // unless it exits with 0.
  void spawnHost(std::vector<std::string> args, const fs::path& out) {
    std::vector<char*> argv;
    // argv points into the strings of args, which is this function's own copy and so outlives the
    // spawn. The list must end in a null pointer.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions run in the child: descriptors 1 and 2 are opened on files there, and the
    // test's own output is untouched. Truncating keeps text from an earlier run out of the failure
    // message.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // posix_spawn() returns the error number itself, so 0 means success. It takes argv[0] as a
    // path and does not search PATH.
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // Blocks until the host ends; there is no timeout, so a host that hangs hangs the test.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The exit code has meaning only after a normal exit, hence the order; a host killed by a
    // signal fails here as well.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "host failed: " << readFile(dir_ / "stderr.txt");
  }

  static bool load(const fs::path& path, rapidjson::Document& document) {
    // A file that cannot be read comes back as empty text, which does not parse, so the document
    // is no object and the result is false. Parse() copies the strings it keeps, so text may go
    // out of scope.
    std::string text = readFile(path);
    document.Parse(text.c_str());
    return document.IsObject();
  }

  static std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The class of the scene's first child, or of the scene itself when it is a transition.
  std::string sceneLayer() const {
    const rapidjson::Value& scene = state_["scene"];
    std::string sceneClass = scene["class"].GetString();
    if (sceneClass != "Scene") return sceneClass;
    return scene["children"][0]["class"].GetString();
  }

  static int errorLines(const rapidjson::Value& state) {
    int errors = 0;
    for (const rapidjson::Value& record : state["log"].GetArray()) {
      errors += std::string(record["priority"].GetString()) == "E";
    }
    return errors;
  }

  int errorLines() const { return errorLines(state_); }

  fs::path dir_;
  int runs_ = 0;
  rapidjson::Document state_;
};

TEST_F(HeadlessRun, listPicturesPrintsTheCatalogue) {
  ASSERT_NO_FATAL_FAILURE(spawnHost({DOTGAME_HOST, "--list-pictures"}, dir_ / "pictures.json"));
  rapidjson::Document pictures;
  std::string text = readFile(dir_ / "pictures.json");
  pictures.Parse(text.c_str());
  ASSERT_TRUE(pictures.IsArray()) << text.substr(0, 200);
  ASSERT_EQ(pictures.Size(), 135u);
  // The catalogue has 135 entries, so index 134 is the last. Dot numbers start at 1, so index 6
  // below carries number 7.
  const rapidjson::Value& whale = pictures[134];
  EXPECT_STREQ(whale["name"].GetString(), "Whale");
  EXPECT_STREQ(whale["soundName"].GetString(), "whale");
  EXPECT_STREQ(whale["background"].GetString(), "items_sealife/level_background_sealife.png");
  EXPECT_STREQ(whale["picture"].GetString(), "items_sealife/item_whale.png");
  ASSERT_EQ(whale["dots"].Size(), 21u);
  EXPECT_EQ(whale["dots"][6]["x"].GetDouble(), 0.2);
  EXPECT_EQ(whale["dots"][6]["y"].GetDouble(), 14.0);
  EXPECT_EQ(whale["dots"][6]["number"].GetInt(), 7);
  EXPECT_STREQ(pictures[24]["picture"].GetString(), "item_field/item_cactus.png");
}

TEST_F(HeadlessRun, theMetricsFollowTheFrameSize) {
  struct Case {
    const char* size;
    double visibleWidth;
    double scale;
  };
  // The design height stays 768 and the width follows the frame, rounded up: 768 * 1920 / 1080 is
  // 1365.33, hence 1366, and 768 * 1280 / 800 is 1228.8, hence 1229. The expected scale is below 1
  // only where the visible width exceeds 1280.
  const Case cases[] = {{"1920x1080", 1366, 1280.0 / 1366.0}, {"2048x1536", 1024, 1.0}, {"1280x800", 1229, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    ASSERT_NO_FATAL_FAILURE(run(c.size, 1));
    const rapidjson::Value& metrics = state_["metrics"];
    EXPECT_EQ(metrics["visibleSize"][0].GetDouble(), c.visibleWidth);
    EXPECT_EQ(metrics["visibleSize"][1].GetDouble(), 768);
    EXPECT_NEAR(metrics["contentScaleFactor"].GetDouble(), c.scale, 1e-3);
    EXPECT_NEAR(metrics["frameInterval"].GetDouble(), 1.0 / 60, 1e-9);
    EXPECT_FALSE(metrics["statsShown"].GetBool());
    EXPECT_EQ(errorLines(), 0);
  }
}

TEST_F(HeadlessRun, theSplashShowsForThreeSecondsThenSlidesToThePlayScene) {
  // 170 frames are 2.83 s of frame time; by 200 (3.33 s) the slide, 3.0 s to 3.2 s, is over.
  ASSERT_NO_FATAL_FAILURE(run("480x270", 170));
  EXPECT_EQ(sceneLayer(), "SplashScreen");
  // Refers into state_, so the checks on it have to come before the second run below.
  const rapidjson::Value& splash = state_["scene"]["children"][0];
  // The backdrop, then the splash picture over it.
  ASSERT_EQ(splash["children"].Size(), 2u);
  EXPECT_EQ(std::string(splash["children"][1]["texture"].GetString()), "medium/splash.png");

  // This run starts again from frame 0 and does not continue the first; 240 frames are 4 s, well
  // past the slide.
  ASSERT_NO_FATAL_FAILURE(run("480x270", 240));
  EXPECT_EQ(sceneLayer(), "GameLayer");
  EXPECT_NEAR(state_["audio"]["music"]["volume"].GetDouble(), 0.2, 1e-6);
  EXPECT_TRUE(state_["audio"]["music"]["playing"].GetBool());
  EXPECT_EQ(errorLines(), 0);
}

namespace {

// Returns the first direct child of that class, or null. The flag is read only on children whose
// class matches, so other nodes need not have that member.
const rapidjson::Value* childOfClass(const rapidjson::Value& node, const std::string& className,
                                     const char* flag = nullptr) {
  for (const rapidjson::Value& child : node["children"].GetArray()) {
    if (className == child["class"].GetString() && (flag == nullptr || child[flag].GetBool())) return &child;
  }
  return nullptr;
}

// Pointers into a parsed state, valid only while that document lives and is not parsed again. page
// and arrow stay null when not found.
struct Stage {
  const rapidjson::Value* page = nullptr;
  const rapidjson::Value* arrow = nullptr;
  std::vector<const rapidjson::Value*> dots;  // in number order
};

Stage stageOf(const rapidjson::Value& state) {
  Stage stage;
  const rapidjson::Value& layer = state["scene"]["children"][0];
  // The layer may hold more than one GameScreen; the one flagged active is the page in play.
  // Without it the dots stay empty.
  stage.page = childOfClass(layer, "GameScreen", "active");
  for (const rapidjson::Value& child : layer["children"].GetArray()) {
    if (child["tag"].GetInt() == 1001) stage.arrow = &child;
  }
  if (stage.page != nullptr) {
    for (const rapidjson::Value& child : (*stage.page)["children"].GetArray()) {
      if (std::string(child["class"].GetString()) == "TrazelPoint") stage.dots.push_back(&child);
    }
    // Sorting makes index i the dot with the i-th lowest number, whatever order the children are
    // listed in, and tracing relies on that.
    std::sort(stage.dots.begin(), stage.dots.end(),
              [](auto* a, auto* b) { return (*a)["number"].GetInt() < (*b)["number"].GetInt(); });
  }
  return stage;
}

int markedDots(const Stage& stage) {
  int marked = 0;
  for (auto* dot : stage.dots) marked += (*dot)["marked"].GetBool();
  return marked;
}

// Lists the files of playEffect entries in journal order; stops and other operations are left out.
std::vector<std::string> effects(const rapidjson::Value& state) {
  std::vector<std::string> files;
  for (const rapidjson::Value& entry : state["audio"]["journal"].GetArray()) {
    if (std::string(entry["operation"].GetString()) == "playEffect") files.push_back(entry["file"].GetString());
  }
  return files;
}

}  // namespace

// Takes two runs: the first shows which picture is dealt and where its dots lie, the second gets
// the same picture and traces it from a script built on those positions.
TEST_F(HeadlessRun, aWholePictureIsTracedFromAScript) {
  // A frame of half the pixels a side (the same 1366 x 768 points) draws four times faster.
  ASSERT_NO_FATAL_FAILURE(run("683x384", 200));
  Stage dealt = stageOf(state_);
  ASSERT_NE(dealt.page, nullptr);
  ASSERT_GE(dealt.dots.size(), 8u);
  const rapidjson::Value* picture = childOfClass(*dealt.page, "MainImage");
  ASSERT_NE(picture, nullptr);
  // Copied, because picture points into state_ and the second run replaces that; n is saved below
  // for the same reason.
  std::string soundName = (*picture)["soundName"].GetString();

  // Window pixels are half points, y down from the top.
  std::ostringstream script;
  // Halves the point and flips y within the 384 pixel height: point (400, 300) becomes "200 234".
  // It reads through dealt, so it can be used only until the second run.
  auto at = [&](size_t index) {
    const rapidjson::Value& position = (*dealt.dots[index])["worldPosition"];
    return std::to_string(position[0].GetDouble() / 2) + " " + std::to_string(384 - position[1].GetDouble() / 2);
  };
  const size_t n = dealt.dots.size();
  // Four seconds is past the splash and the slide, so the first touch lands on the play scene.
  double t = 4.0;
  script << t << " down " << at(0) << "\n" << t + 0.05 << " state " << (dir_ / "begun.json").string() << "\n";
  // t advances with each move, so after the loop it is the time of the last dot: with 21 dots, 4.0
  // + 20 * 0.05 = 5.0. The later steps are offsets from it.
  for (size_t i = 1; i < n; ++i) script << (t += 0.05) << " move " << at(i) << "\n";
  script << t + 0.05 << " state " << (dir_ / "allMarked.json").string() << "\n";
  // Only this move lies between the allMarked and finished dumps, and the finger lifts after both,
  // so the picture has to finish without waiting for the release.
  script << t + 0.1 << " move 20 20\n" << t + 0.15 << " state " << (dir_ / "finished.json").string() << "\n";
  script << t + 0.2 << " up 20 20\n" << t + 1.3 << " state " << (dir_ / "revealed.json").string() << "\n";
  // Runs 0.2 s beyond the last dump so that it gets written: with t at 5.0 that is about 390
  // frames, the dump being due at 6.3 s.
  ASSERT_NO_FATAL_FAILURE(run("683x384", static_cast<int>((t + 1.5) * 60), script.str()));

  rapidjson::Document begun, allMarked, finished, revealed;
  ASSERT_TRUE(load(dir_ / "begun.json", begun));
  ASSERT_TRUE(load(dir_ / "allMarked.json", allMarked));
  ASSERT_TRUE(load(dir_ / "finished.json", finished));
  ASSERT_TRUE(load(dir_ / "revealed.json", revealed));

  Stage stage = stageOf(begun);
  EXPECT_EQ(markedDots(stage), 1);
  EXPECT_TRUE((*stage.dots[0])["marked"].GetBool());
  EXPECT_FALSE((*stage.arrow)["visible"].GetBool());
  // Dot 1 starts speaking its number and the page's click joins it, in the same frame, without
  // cutting it off.
  EXPECT_EQ(effects(begun), (std::vector<std::string>{"sounds/en/numbers/1.mp3", "sounds/click_01.mp3"}));
  // Unlike effects(), this keeps each operation with "Effect" in its name, so stops count too. An
  // entry without a file name leaves a trailing space, as in "stopAllEffects ".
  std::vector<std::string> calls;
  for (const rapidjson::Value& entry : begun["audio"]["journal"].GetArray())
    if (std::string(entry["operation"].GetString()).find("Effect") != std::string::npos)
      calls.push_back(std::string(entry["operation"].GetString()) + " " +
                      (entry.HasMember("file") && entry["file"].IsString() ? entry["file"].GetString() : ""));
  ASSERT_GE(calls.size(), 3u);
  // The stop has to precede the number; a stop between the number and the click would silence the
  // number.
  EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
            (std::vector<std::string>{"stopAllEffects ", "playEffect sounds/en/numbers/1.mp3",
                                      "playEffect sounds/click_01.mp3"}));

  stage = stageOf(allMarked);
  EXPECT_EQ(markedDots(stage), static_cast<int>(n));
  EXPECT_FALSE((*stage.page)["gameFinished"].GetBool());
  // n - 1 joins, the closing one back to dot 1, and the line to the finger.
  EXPECT_EQ((*childOfClass(*stage.page, "ShapeNode"))["polygons"].GetInt(), static_cast<int>(n) + 1);

  stage = stageOf(finished);
  EXPECT_TRUE((*stage.page)["gameFinished"].GetBool());
  EXPECT_TRUE((*stage.arrow)["visible"].GetBool());
  // The dots are still there right after finishing and are gone only in the revealed state.
  EXPECT_EQ(stage.dots.size(), n);
  const rapidjson::Value* fading = childOfClass(*stage.page, "MainImage");
  EXPECT_EQ((*fading)["runningActions"].GetInt(), 2);
  EXPECT_LT((*fading)["opacity"].GetInt(), 255);

  stage = stageOf(revealed);
  EXPECT_TRUE(stage.dots.empty());
  EXPECT_EQ((*stage.page)["lineAlpha"].GetDouble(), 0.0);
  const rapidjson::Value* shown = childOfClass(*stage.page, "MainImage");
  EXPECT_EQ((*shown)["opacity"].GetInt(), 255);
  EXPECT_TRUE((*shown)["tappable"].GetBool());
  // A picture may have no sound name, and then there is no spoken word to expect. Otherwise it
  // must be the last effect played.
  if (!soundName.empty()) {
    EXPECT_EQ(effects(revealed).back(), "sounds/en/names/" + soundName + ".mp3");
  }
  EXPECT_EQ(errorLines(revealed), 0);
}
