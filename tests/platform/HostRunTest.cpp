// Runs the real host binary as a user would and checks what it says and leaves behind.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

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

  // Runs the host to its end. `env` entries "NAME=value" set a variable and "NAME" unsets it;
  // with `stopSignal` the run is sent that signal once the game has launched.
  RunResult run(std::vector<std::string> args, const std::vector<std::string>& env = {}, int stopSignal = 0) {
    args.insert(args.begin(), DOTGAME_HOST_BINARY);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
      const std::string text = *entry;
      const std::string name = text.substr(0, text.find('='));
      bool replaced = false;
      for (const std::string& change : env) replaced |= change.substr(0, change.find('=')) == name;
      if (!replaced) environment.push_back(text);
    }
    for (const std::string& change : env)
      if (change.find('=') != std::string::npos) environment.push_back(change);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string outPath = (dir_ / "stdout").string(), errPath = (dir_ / "stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    RunResult result;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
      if (stopSignal != 0) {
        // The launch's last line says the frame loop is about to run.
        for (int i = 0; i < 600 && readText(errPath).find("Scale factor") == std::string::npos; ++i)
          usleep(50 * 1000);
        usleep(200 * 1000);
        kill(pid, stopSignal);
      }
      int status = 0;
      bool reaped = false;
      if (stopSignal != 0) {
        // A run that ignores its signal would hang the suite: it gets 20 s, then SIGKILL.
        for (int i = 0; i < 400 && !reaped; ++i) {
          reaped = waitpid(pid, &status, WNOHANG) == pid;
          if (!reaped) usleep(50 * 1000);
        }
        if (!reaped) kill(pid, SIGKILL);
      }
      if (!reaped) waitpid(pid, &status, 0);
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
  for (const char* asks : {"--help", "-h"}) {
    const RunResult help = run({asks});
    EXPECT_EQ(help.status, 0);
    for (const char* says : {"--screenshot FILE", "Escape", "F11", "SIGTERM", "runs until stopped"})
      EXPECT_NE(help.out.find(says), std::string::npos) << says;
    EXPECT_EQ(help.err, "");
  }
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

// The shipped string tables leave the more-games addresses to a publisher: a run of the game
// as it ships asks nothing of any network.
TEST_F(HostRunTest, TheShippedGameMakesNoRequest) {
  requireGame();
  const fs::path state = dir_ / "state.json";
  std::ofstream(dir_ / "s.txt") << "6 quit\n";  // well into the play scene, which makes the shelf
  const RunResult result = run(headless({"--script", (dir_ / "s.txt").string(), "--state", state.string()}));
  ASSERT_EQ(result.status, 0) << result.err;
  rapidjson::Document document;
  document.Parse(readText(state).c_str());
  ASSERT_TRUE(document.IsObject());
  ASSERT_TRUE(document.HasMember("http") && document["http"].IsArray());
  EXPECT_EQ(document["http"].Size(), 0u);
  EXPECT_NE(result.err.find("D/AppsShelf: no more-games button"), std::string::npos) << result.err;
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

// A stopped run ends as a closed window does, then dies of the signal it was sent.
TEST_F(HostRunTest, StopSignalsEndARunAfterItsFilesAreWritten) {
  requireGame();
  struct Case {
    const char* name;
    bool window;
    int signal;
  };
  for (const Case& c : {Case{"headless", false, SIGTERM}, Case{"headless", false, SIGINT},
                        Case{"window", true, SIGINT}}) {
    SCOPED_TRACE(std::string(c.name) + " " + strsignal(c.signal));
    const fs::path state = dir_ / "state.json";
    fs::remove(state);
    std::vector<std::string> args = headless({"--state", state.string()});
    std::vector<std::string> env;
    if (c.window) {
      args.erase(args.begin());
      env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    }
    const RunResult result = run(args, env, c.signal);
    EXPECT_EQ(result.status, 128 + c.signal) << result.err;
    rapidjson::Document document;
    document.Parse(readText(state).c_str());
    ASSERT_TRUE(document.IsObject()) << result.err;
    EXPECT_TRUE(document.HasMember("scene"));
    EXPECT_EQ(result.err.find("E/"), std::string::npos) << result.err;
  }
}

TEST_F(HostRunTest, WithoutADisplayTheWindowSaysSoInOneLine) {
  requireGame();
  const RunResult result =
      run({"--assets", DOTGAME_ASSET_ROOT, "--data-dir", (dir_ / "data").string(), "--frames", "3"},
          {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER=dummy"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(lineCount(result.err), 1u) << result.err;
  EXPECT_EQ(result.err.rfind("E/window: no display", 0), 0u) << result.err;
  EXPECT_NE(result.err.find("--headless"), std::string::npos) << result.err;
}

// A run without a service it can do without says so in one warning, naming what is lost.
TEST_F(HostRunTest, AMissingServiceIsOneWarning) {
  requireGame();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    const char* says;
  };
  const std::vector<std::string> window{"--assets", DOTGAME_ASSET_ROOT, "--frames", "3", "--data-dir"};
  const Case cases[] = {
      {"no sound card", {}, {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=no-such-driver"}, "W/audio: no sound device ("},
      {"data directory in /proc", {"--headless"}, {}, "the settings and the picture order are not kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), window.begin(), window.end());
    args.push_back(c.args.empty() ? (dir_ / "data").string() : "/proc/self/no-such-dir");
    const RunResult result = run(args, c.env);
    EXPECT_EQ(result.status, 0) << result.err;
    std::string warnings;
    std::istringstream lines(result.err);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("E/", 0) == 0 || line.rfind("W/", 0) == 0) warnings += line + "\n";
    EXPECT_EQ(lineCount(warnings), 1u) << warnings;
    EXPECT_NE(warnings.find(c.says), std::string::npos) << warnings;
  }
}

// A virtual X server of the given size on a display number it picks itself; stopped with the test.
class XServer {
 public:
  explicit XServer(const char* screen) {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::vector<std::string> args{"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    char number[16] = {};
    if (pid_ != 0 && read(fds[0], number, sizeof number - 1) > 0) display_ = std::string(":") + std::to_string(atoi(number));
    close(fds[0]);
  }
  ~XServer() {
    if (pid_ == 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  // Empty when no server could start.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = 0;
  std::string display_;
};

TEST_F(HostRunTest, TheDefaultWindowFitsTheScreen) {
  requireGame();
  XServer server("800x600x24");
  if (server.display().empty()) GTEST_SKIP() << "no Xvfb";
  struct Case {
    std::vector<std::string> size;
    int width, height;  // 0: at most the screen less a title bar, in the default's shape
  };
  for (const Case& c : {Case{{}, 0, 0}, Case{{"--size", "1024x768"}, 1024, 768}}) {
    SCOPED_TRACE(c.size.empty() ? "default" : c.size[1]);
    const fs::path state = dir_ / "state.json";
    std::vector<std::string> args{"--assets", DOTGAME_ASSET_ROOT, "--data-dir", (dir_ / "data").string(),
                                  "--frames", "3", "--state", state.string()};
    args.insert(args.end(), c.size.begin(), c.size.end());
    const RunResult result = run(args, {"DISPLAY=" + server.display(), "SDL_VIDEODRIVER", "SDL_AUDIODRIVER=dummy"});
    ASSERT_EQ(result.status, 0) << result.err;
    rapidjson::Document document;
    document.Parse(readText(state).c_str());
    ASSERT_TRUE(document.IsObject());
    const double width = document["metrics"]["frameSize"][0].GetDouble();
    const double height = document["metrics"]["frameSize"][1].GetDouble();
    if (c.width != 0) {
      EXPECT_EQ(width, c.width);
      EXPECT_EQ(height, c.height);
    } else {
      EXPECT_LE(width, 800 - 16);
      EXPECT_LE(height, 600 - 48);
      EXPECT_GE(height, 400);
      EXPECT_NEAR(width / height, 1366.0 / 768, 0.01);
    }
  }
}

TEST_F(HostRunTest, WindowRunOnTheDummyVideoDriver) {
  requireGame();
  const fs::path state = dir_ / "state.json", shot = dir_ / "shot.png";
  std::vector<std::string> args{"--assets", DOTGAME_ASSET_ROOT, "--data-dir", (dir_ / "data").string(), "--size",
                                "640x384", "--frames", "3", "--state", state.string(), "--screenshot", shot.string()};
  const RunResult result = run(args, {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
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
