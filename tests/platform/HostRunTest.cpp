// Runs the real host binary as a user would and checks what it says and leaves behind.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/image/Image.h"

namespace fs = std::filesystem;
extern char** environ;

namespace {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class HostRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("host-test-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  RunResult run(std::vector<std::string> args) {
    args.insert(args.begin(), DOTGAME_HOST_BINARY);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string outPath = (dir_ / "stdout").string(), errPath = (dir_ / "stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    RunResult result;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
      int status = 0;
      waitpid(pid, &status, 0);
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = readText(outPath);
    result.err = readText(errPath);
    return result;
  }

  // A headless run of the whole game needs its library and the generated assets.
  void requireGame() {
    const fs::path library = fs::path(DOTGAME_HOST_BINARY).parent_path() / "lib" / "libdotgame.so";
    if (!fs::exists(library)) GTEST_SKIP() << "no game library at " << library;
    if (!fs::exists(fs::path(DOTGAME_ASSET_ROOT) / "json" / "en.json"))
      GTEST_SKIP() << "no generated assets at " << DOTGAME_ASSET_ROOT;
  }

  std::vector<std::string> headless(std::vector<std::string> more) {
    std::vector<std::string> args{"--headless", "--assets", DOTGAME_ASSET_ROOT, "--data-dir", (dir_ / "data").string(),
                                  "--epoch", "1700000000", "--locale", "en_GB.UTF-8"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  fs::path dir_;
};

size_t lineCount(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

TEST_F(HostRunTest, BadOptionsExitWithStatusTwoAndOneLine) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--bogus"}, {"--size", "12"}, {"--frames"}, {"--headless", "extra"}, {"--assets", "/no/such/dir"}}) {
    SCOPED_TRACE(args[0]);
    const RunResult result = run(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(lineCount(result.err), 1u) << result.err;
    EXPECT_EQ(result.err.rfind("E/host: ", 0), 0u) << result.err;
  }
}

TEST_F(HostRunTest, HelpAndVersion) {
  const RunResult help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--screenshot FILE"), std::string::npos);
  EXPECT_EQ(help.err, "");
  const RunResult version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("dotgame ", 0), 0u);
}

TEST_F(HostRunTest, BadScriptStopsBeforeTheGameStarts) {
  std::ofstream(dir_ / "s.txt") << "# fine\n0 down 10 10\n0.5 fly 1 2\n";
  const RunResult result = run(headless({"--script", (dir_ / "s.txt").string(), "--state", (dir_ / "st.json").string()}));
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(lineCount(result.err), 1u) << result.err;
  EXPECT_NE(result.err.find("s.txt:3: unknown verb 'fly'"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(dir_ / "st.json"));
  for (const fs::path& unreadable : {dir_ / "none.txt", dir_}) {
    const RunResult missing = run(headless({"--script", unreadable.string()}));
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "E/host: " + unreadable.string() + ": cannot read the script\n");
  }
}

TEST_F(HostRunTest, HeadlessRunWritesStateAndScreenshot) {
  requireGame();
  const fs::path state = dir_ / "state.json", shot = dir_ / "shot.png";
  const RunResult result =
      run(headless({"--size", "1280x800", "--frames", "2", "--state", state.string(), "--screenshot", shot.string()}));
  ASSERT_EQ(result.status, 0) << result.err;
  rapidjson::Document document;
  document.Parse(readText(state).c_str());
  ASSERT_TRUE(document.IsObject()) << readText(state);
  EXPECT_EQ(document["frame"].GetInt(), 2);
  EXPECT_NEAR(document["time"].GetDouble(), 2.0 / 60, 1e-3);
  EXPECT_TRUE(document.HasMember("scene"));
  engine::Image image;
  ASSERT_TRUE(image.initWithFile(shot.string()));
  EXPECT_EQ(image.width(), 1280);
  EXPECT_EQ(image.height(), 800);
}

TEST_F(HostRunTest, ScriptTimesAreFrameTime) {
  requireGame();
  const fs::path early = dir_ / "early.json", last = dir_ / "last.json";
  std::ofstream(dir_ / "s.txt") << "0.25 state " << early.string() << "\n0.5 quit\n1 back\n";
  const RunResult result = run(headless({"--script", (dir_ / "s.txt").string(), "--state", last.string()}));
  ASSERT_EQ(result.status, 0) << result.err;
  rapidjson::Document document;
  document.Parse(readText(early).c_str());
  ASSERT_TRUE(document.IsObject());
  EXPECT_EQ(document["frame"].GetInt(), 15);
  document.Parse(readText(last).c_str());
  ASSERT_TRUE(document.IsObject());
  EXPECT_EQ(document["frame"].GetInt(), 30);  // quit at 0.5 s: nothing after it runs
}

TEST_F(HostRunTest, ListPicturesPassesTheGamesAnswerThrough) {
  requireGame();
  const RunResult result = run({"--list-pictures", "--assets", DOTGAME_ASSET_ROOT});
  ASSERT_EQ(result.status, 0) << result.err;
  rapidjson::Document document;
  document.Parse(result.out.c_str());
  ASSERT_TRUE(document.IsArray());
  EXPECT_GT(document.Size(), 100u);
}

TEST_F(HostRunTest, WindowRunOnTheDummyVideoDriver) {
  requireGame();
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const fs::path state = dir_ / "state.json", shot = dir_ / "shot.png";
  std::vector<std::string> args{"--assets", DOTGAME_ASSET_ROOT, "--data-dir", (dir_ / "data").string(), "--size",
                                "640x384", "--frames", "3", "--state", state.string(), "--screenshot", shot.string()};
  const RunResult result = run(args);
  ASSERT_EQ(result.status, 0) << result.err;
  rapidjson::Document document;
  document.Parse(readText(state).c_str());
  ASSERT_TRUE(document.IsObject());
  EXPECT_EQ(document["frame"].GetInt(), 3);
  engine::Image image;
  ASSERT_TRUE(image.initWithFile(shot.string()));
  EXPECT_EQ(image.width(), 640);
  EXPECT_EQ(image.height(), 384);
}

}  // namespace
