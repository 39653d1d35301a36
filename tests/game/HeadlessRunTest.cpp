// The whole game as the desktop host runs it headless: launch, splash and hand-over, metrics.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <rapidjson/document.h>

extern char** environ;

namespace fs = std::filesystem;

class HeadlessRun : public ::testing::Test {
 protected:
  void SetUp() override {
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

  // Runs the host headless for `frames` frames at `size` and parses the state it writes.
  void run(const std::string& size, int frames) {
    std::string statePath = (dir_ / "state.json").string();
    std::vector<std::string> args = {DOTGAME_HOST, "--headless", "--size", size, "--frames", std::to_string(frames),
                                     "--assets", DOTGAME_ASSET_ROOT, "--data-dir", (dir_ / "data").string(),
                                     "--locale", "en_US.UTF-8", "--epoch", "0", "--state", statePath};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "host failed: " << readFile(dir_ / "stderr.txt");
    std::string text = readFile(statePath);
    state_.Parse(text.c_str());
    ASSERT_TRUE(state_.IsObject()) << text.substr(0, 200);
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

  int errorLines() const {
    int errors = 0;
    for (const rapidjson::Value& record : state_["log"].GetArray()) {
      errors += std::string(record["priority"].GetString()) == "E";
    }
    return errors;
  }

  fs::path dir_;
  rapidjson::Document state_;
};

TEST_F(HeadlessRun, theMetricsFollowTheFrameSize) {
  struct Case {
    const char* size;
    double visibleWidth;
    double scale;
  };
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
  const rapidjson::Value& splash = state_["scene"]["children"][0];
  // The backdrop, then the splash picture over it.
  ASSERT_EQ(splash["children"].Size(), 2u);
  EXPECT_EQ(std::string(splash["children"][1]["texture"].GetString()), "medium/splash.png");

  ASSERT_NO_FATAL_FAILURE(run("480x270", 240));
  EXPECT_EQ(sceneLayer(), "GameLayer");
  EXPECT_NEAR(state_["audio"]["music"]["volume"].GetDouble(), 0.2, 1e-6);
  EXPECT_TRUE(state_["audio"]["music"]["playing"].GetBool());
  EXPECT_EQ(errorLines(), 0);
}
