// Runs the real host binary as a user would and checks what it says and leaves behind.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "engine/image/Image.h"

namespace fs = std::filesystem;
extern char** environ;

namespace {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
  double secondsToEnd = 0;  // from the stop to the end of the process, when the run was stopped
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

  // How a run is ended from outside: once `ready` says so (by default, once the game has
  // launched), `stop` is called (by default, the run is sent the stop signal).
  struct Stopper {
    std::function<bool(pid_t)> ready;
    std::function<void(pid_t)> stop;
  };

  // Runs the host to its end. `env` entries "NAME=value" set a variable and "NAME" unsets it;
  // with `stopSignal` (or a `stopper`) the run is stopped once the game has launched.
  // `launcher` (a program and its arguments, found on PATH) runs the host in its place.
  RunResult run(std::vector<std::string> args, const std::vector<std::string>& env = {}, int stopSignal = 0,
                const std::vector<std::string>& launcher = {}, const Stopper& stopper = {}) {
    args.insert(args.begin(), DOTGAME_HOST_BINARY);
    args.insert(args.begin(), launcher.begin(), launcher.end());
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
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
      const bool stops = stopSignal != 0 || stopper.stop;
      std::chrono::steady_clock::time_point stoppedAt;
      if (stops && stopper.ready) {
        // Up to a minute, unless the run has ended by itself (left unreaped for waitpid below).
        siginfo_t ended{};
        for (int i = 0; i < 1200 && !stopper.ready(pid); ++i) {
          if (waitid(P_PID, id_t(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid) break;
          usleep(50 * 1000);
        }
      } else if (stops) {
        // The launch's last line says the frame loop is about to run.
        for (int i = 0; i < 600 && readText(errPath).find("Scale factor") == std::string::npos; ++i)
          usleep(50 * 1000);
        // With a frame log, the signal waits for the first frame however slow the machine is.
        std::string frameLog;
        for (const std::string& change : env)
          if (change.rfind("DOTGAME_FRAME_LOG=", 0) == 0) frameLog = change.substr(change.find('=') + 1);
        if (frameLog.empty())
          usleep(200 * 1000);
        else
          for (int i = 0; i < 600 && readText(frameLog).empty(); ++i) usleep(50 * 1000);
      }
      if (stops) {
        stoppedAt = std::chrono::steady_clock::now();
        if (stopper.stop)
          stopper.stop(pid);
        else
          kill(pid, stopSignal);
      }
      int status = 0;
      bool reaped = false;
      if (stops) {
        // A run that ignores its signal would hang the suite: it gets 20 s, then SIGKILL.
        for (int i = 0; i < 400 && !reaped; ++i) {
          reaped = waitpid(pid, &status, WNOHANG) == pid;
          if (!reaped) usleep(50 * 1000);
        }
        if (!reaped) kill(pid, SIGKILL);
      }
      if (!reaped) waitpid(pid, &status, 0);
      if (stops)
        result.secondsToEnd = std::chrono::duration<double>(std::chrono::steady_clock::now() - stoppedAt).count();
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
    for (const char* says : {"--screenshot FILE", "Escape", "F11", "SIGTERM", "SIGHUP", "runs until stopped", "Without a display",
                             "no network request"})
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
  // One byte over the script's 64 MiB is refused unread (the file is sparse).
  const fs::path huge = dir_ / "huge.txt";
  std::ofstream(huge) << "0 quit\n";
  fs::resize_file(huge, (uintmax_t{64} << 20) + 1);
  const RunResult over = run(headless({"--script", huge.string()}));
  EXPECT_EQ(over.status, 2);
  EXPECT_EQ(over.err, "E/host: " + huge.string() + ": 67108865 bytes, over the limit of 67108864 for a script\n");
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

// A loopback port that takes connections and never answers them: every proxy variable points
// here, so any transfer the game starts lands in its queue, whatever address it was for.
class ConnectionTrap {
 public:
  ConnectionTrap() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd_, 64) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
  }
  ~ConnectionTrap() {
    if (fd_ >= 0) close(fd_);
  }
  ConnectionTrap(const ConnectionTrap&) = delete;
  ConnectionTrap& operator=(const ConnectionTrap&) = delete;
  int port() const { return port_; }
  // The connections made since the last call.
  int taken() {
    int count = 0;
    for (int client; (client = accept(fd_, nullptr, nullptr)) >= 0; ++count) close(client);
    return count;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The shipped string tables leave the more-games addresses to a publisher: a run of the game as
// it ships, through the menu, two language changes and a tap where the more-games button would
// be, asks nothing of any network and opens no page, headless or in a window.
TEST_F(HostRunTest, TheShippedGameMakesNoRequest) {
  requireGame();
  ConnectionTrap trap;
  ASSERT_NE(trap.port(), 0);
  const std::string proxy = "http://127.0.0.1:" + std::to_string(trap.port());
  // A page would open in the browser through xdg-open: this one only notes that it was asked.
  fs::create_directories(dir_ / "bin");
  const fs::path opened = dir_ / "opened";
  std::ofstream(dir_ / "bin" / "xdg-open") << "#!/bin/sh\necho \"$@\" >> '" << opened.string() << "'\n";
  fs::permissions(dir_ / "bin" / "xdg-open", fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  std::ofstream(dir_ / "s.txt") << "4.0 down 1300 30\n4.05 up 1300 30\n"    // the menu's handle
                                   "4.6 down 1280 165\n4.65 up 1280 165\n"  // the language, twice
                                   "5.4 down 1280 165\n5.45 up 1280 165\n"
                                   "6.0 back\n"
                                   "6.5 down 30 740\n6.55 up 30 740\n"  // the more-games corner
                                   "7 quit\n";
  for (const bool window : {false, true}) {
    SCOPED_TRACE(window ? "window" : "headless");
    const fs::path state = dir_ / "state.json";
    std::vector<std::string> args =
        headless({"--size", "1366x768", "--script", (dir_ / "s.txt").string(), "--state", state.string()});
    if (window) args.erase(args.begin());
    const RunResult result =
        run(args, {"ALL_PROXY=" + proxy, "all_proxy=" + proxy, "HTTPS_PROXY=" + proxy, "https_proxy=" + proxy,
                   "http_proxy=" + proxy, "NO_PROXY", "no_proxy", "PATH=" + (dir_ / "bin").string() + ":" + (path ? path : ""),
                   "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(trap.taken(), 0);
    EXPECT_FALSE(fs::exists(opened));
    rapidjson::Document document;
    document.Parse(readText(state).c_str());
    ASSERT_TRUE(document.IsObject());
    ASSERT_TRUE(document["http"].IsArray());
    EXPECT_EQ(document["http"].Size(), 0u);
    EXPECT_EQ(document["webViews"].Size(), 0u);
    // Once at the start and once for each language: the run went where a request would be made.
    size_t lines = 0;
    for (size_t at = result.err.find("D/AppsShelf: no more-games button: APPS_SHELF_ICON_URL_ANDROID is empty");
         at != std::string::npos; at = result.err.find("D/AppsShelf: no more-games button", at + 1))
      ++lines;
    EXPECT_EQ(lines, 3u) << result.err;
    EXPECT_EQ(result.err.find("W/"), std::string::npos) << result.err;
  }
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

// A stopped run ends as a closed window does, then dies of the signal it was sent; a closed
// terminal (SIGHUP) stops it the same way.
TEST_F(HostRunTest, StopSignalsEndARunAfterItsFilesAreWritten) {
  requireGame();
  struct Case {
    const char* name;
    bool window;
    int signal;
    // Sent to the background before the first frame: the window then waits for input with no
    // timeout, and only the signal can end that wait.
    bool background = false;
  };
  for (const Case& c : {Case{"headless", false, SIGTERM}, Case{"headless", false, SIGINT},
                        Case{"headless", false, SIGHUP}, Case{"window", true, SIGINT}, Case{"window", true, SIGTERM},
                        Case{"window", true, SIGHUP},
                        Case{"window in the background", true, SIGTERM, true}}) {
    SCOPED_TRACE(std::string(c.name) + " " + strsignal(c.signal));
    const fs::path state = dir_ / "state.json", shot = dir_ / "shot.png";
    fs::remove(state);
    fs::remove(shot);
    std::vector<std::string> args = headless({"--size", "640x384", "--state", state.string(), "--screenshot", shot.string()});
    std::vector<std::string> env{"DOTGAME_FRAME_LOG=" + (dir_ / "frames.log").string()};
    fs::remove(dir_ / "frames.log");
    if (c.window) {
      args.erase(args.begin());
      env.insert(env.end(), {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
    }
    if (c.background) {
      const fs::path script = dir_ / "background.txt";
      std::ofstream(script) << "0 background\n";
      // A frame count, so that the script's last line does not end the run.
      args.insert(args.end(), {"--script", script.string(), "--frames", "1000000"});
    }
    const RunResult result = run(args, env, c.signal);
    EXPECT_EQ(result.status, 128 + c.signal) << result.err;
    rapidjson::Document document;
    document.Parse(readText(state).c_str());
    ASSERT_TRUE(document.IsObject()) << result.err;
    EXPECT_TRUE(document.HasMember("scene"));
    EXPECT_GT(document["frame"].GetInt(), 0);
    EXPECT_EQ(document["metrics"]["frameLoopRunning"].GetBool(), !c.background);
    engine::Image image;
    EXPECT_TRUE(image.initWithFile(shot.string()));
    EXPECT_EQ(image.width(), 640);
    // The store was closed, not abandoned: its write-ahead log went with the last connection.
    EXPECT_TRUE(fs::exists(dir_ / "data" / "store.sqlite3"));
    EXPECT_FALSE(fs::exists(dir_ / "data" / "store.sqlite3-wal"));
    EXPECT_EQ(result.err.find("E/"), std::string::npos) << result.err;
  }
}

// The ways a server stalls a download: the game's transfer would wait for its time-outs.
enum class Stall {
  Silent,       // takes the connection and the request, never answers
  ByteASecond,  // answers, then sends the body a byte a second
  EndlessBody,  // sends a body without end, slowly enough to stay under the size limit
  NoConnect,    // never completes the handshake
};

// A loopback server that stalls every download in one of those ways.
class StallingServer {
 public:
  explicit StallingServer(Stall stall) : stall_(stall) {
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listen_, stall == Stall::NoConnect ? 0 : 16) != 0 ||
        getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
    if (stall == Stall::NoConnect) {
      // A socket that never accepts queues one connection: these fill the queue, and from then
      // on the kernel drops every handshake it is offered.
      for (int i = 0; i < 2; ++i) {
        const int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers_.push_back(filler);
      }
      usleep(100 * 1000);  // the fillers' handshakes are done on loopback well before the game starts
      return;
    }
    // Silent needs no thread: the kernel takes the connection and the request, nobody reads them.
    if (stall != Stall::Silent && pipe2(quit_, O_CLOEXEC) == 0) thread_ = std::thread([this] { serve(); });
  }
  ~StallingServer() {
    if (thread_.joinable()) {
      [[maybe_unused]] const ssize_t written = write(quit_[1], "q", 1);
      thread_.join();
    }
    for (int fd : fillers_) close(fd);
    for (int fd : {listen_, quit_[0], quit_[1]})
      if (fd >= 0) close(fd);
  }
  StallingServer(const StallingServer&) = delete;
  StallingServer& operator=(const StallingServer&) = delete;
  int port() const { return port_; }

 private:
  void serve() {
    std::vector<int> clients;
    const bool trickle = stall_ == Stall::ByteASecond;
    const std::string head = trickle ? "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 100000\r\n\r\n"
                                     : "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n";
    const std::vector<char> chunk(trickle ? 1 : 4096, 'x');  // 4 KiB each 20 ms: 6 MB in 30 s
    auto last = std::chrono::steady_clock::now();
    for (;;) {
      pollfd fds[2] = {{listen_, POLLIN, 0}, {quit_[0], POLLIN, 0}};
      if (poll(fds, 2, 20) < 0 && errno != EINTR) break;
      if (fds[1].revents != 0) break;
      if (fds[0].revents & POLLIN) {
        const int client = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
          clients.push_back(client);
          send(client, head.data(), head.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
      }
      const auto now = std::chrono::steady_clock::now();
      if (trickle && now - last < std::chrono::seconds(1)) continue;
      last = now;
      for (int client : clients) send(client, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    for (int client : clients) close(client);
  }

  Stall stall_;
  int listen_ = -1;
  int port_ = 0;
  int quit_[2] = {-1, -1};
  std::vector<int> fillers_;
  std::thread thread_;
};

// Whether the process has a TCP connection to this loopback port, or a handshake under way.
bool connectsTo(pid_t pid, int port) {
  std::set<std::string> sockets;
  std::error_code error;
  for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error);
       !error && it != fs::directory_iterator(); it.increment(error)) {
    const std::string target = fs::read_symlink(it->path(), error).string();
    if (!error && target.rfind("socket:[", 0) == 0) sockets.insert(target.substr(8, target.size() - 9));
  }
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    const size_t colon = remote.find(':');
    if (colon != std::string::npos && std::stoi(remote.substr(colon + 1), nullptr, 16) == port && sockets.count(inode))
      return true;
  }
  return false;
}

// The generated assets with both more-games addresses set to `url` (symbolic links but for
// the string tables), so that the game downloads from a server of the test's.
fs::path assetsWithShelfAddress(const fs::path& root, const std::string& url) {
  fs::remove_all(root);
  fs::create_directories(root / "json");
  for (const fs::directory_entry& entry : fs::directory_iterator(DOTGAME_ASSET_ROOT))
    if (entry.path().filename() != "json") fs::create_directory_symlink(entry.path(), root / entry.path().filename());
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(DOTGAME_ASSET_ROOT) / "json")) {
    rapidjson::Document table;
    table.Parse(readText(entry.path()).c_str());
    if (table.IsObject()) {
      for (const char* key : {"APPS_SHELF_ICON_URL_ANDROID", "APPS_SHELF_SITE_URL_ANDROID"}) {
        table.RemoveMember(key);
        rapidjson::Document::AllocatorType& allocator = table.GetAllocator();
        table.AddMember(rapidjson::Value(key, allocator), rapidjson::Value(url.c_str(), allocator), allocator);
      }
    }
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> writer(text);
    table.Accept(writer);
    std::ofstream(root / "json" / entry.path().filename()) << text.GetString();
  }
  return root;
}

// A headless frame waits in real time for the downloads it sent, so that their outcomes land
// on a fixed frame; a stalled server would hold a stopped run for the transfer's time-outs
// (10 s to connect, 30 s in all). A stop signal ends that wait: the run ends at once, as any
// stopped run does, with its request unanswered. The window never waits for a download, but
// must not wait for one on its way out either.
TEST_F(HostRunTest, AStopSignalDoesNotWaitForAStalledDownload) {
  requireGame();
  struct Case {
    const char* name;
    Stall stall;
    int signal;
    bool window = false;
  };
  std::vector<Case> cases;
  for (const auto& [name, stall] :
       {std::pair{"never answers", Stall::Silent}, std::pair{"a byte a second", Stall::ByteASecond},
        std::pair{"endless body", Stall::EndlessBody}, std::pair{"connect never completes", Stall::NoConnect}})
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) cases.push_back({name, stall, signal});
  cases.push_back({"never answers, in a window", Stall::Silent, SIGTERM, true});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + strsignal(c.signal));
    StallingServer server(c.stall);
    ASSERT_NE(server.port(), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/icon.png";
    const fs::path assets = assetsWithShelfAddress(dir_ / "assets", url);
    const fs::path state = dir_ / "state.json", shot = dir_ / "shot.png";
    for (const fs::path& old : {state, shot, dir_ / "data"}) fs::remove_all(old);
    std::vector<std::string> args =
        headless({"--size", "640x384", "--state", state.string(), "--screenshot", shot.string()});
    *(std::find(args.begin(), args.end(), "--assets") + 1) = assets.string();
    // Straight to the loopback server, whatever proxy the machine sets.
    std::vector<std::string> env{"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"};
    if (c.window) {
      args.erase(args.begin());
      env.insert(env.end(), {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
    }
    const RunResult result =
        run(args, env, c.signal, {}, {[&server](pid_t pid) { return connectsTo(pid, server.port()); }, {}});
    EXPECT_EQ(result.status, 128 + c.signal) << result.err;
    // A bound, not a measurement (that is in BENCHMARKS.md): well inside the shortest time-out.
    EXPECT_LT(result.secondsToEnd, 5.0);
    rapidjson::Document document;
    document.Parse(readText(state).c_str());
    ASSERT_TRUE(document.IsObject()) << result.err;
    ASSERT_EQ(document["http"].Size(), 1u);
    EXPECT_STREQ(document["http"][0]["url"].GetString(), url.c_str());
    EXPECT_STREQ(document["http"][0]["state"].GetString(), "sent");  // stopped under way
    engine::Image image;
    EXPECT_TRUE(image.initWithFile(shot.string()));
    EXPECT_TRUE(fs::exists(dir_ / "data" / "store.sqlite3"));
    EXPECT_FALSE(fs::exists(dir_ / "data" / "store.sqlite3-wal"));
  }
}

// A log reader that goes away (`dotgame 2>&1 | head -1`, a closed terminal's pipe) leaves
// standard error writing into nothing: the lines are lost, the run goes on to its end.
TEST_F(HostRunTest, AClosedStandardErrorCostsOnlyTheLog) {
  requireGame();
  const fs::path state = dir_ / "state.json";
  std::vector<std::string> args = headless({"--frames", "240", "--state", state.string()});
  args.insert(args.begin(), DOTGAME_HOST_BINARY);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int log[2];
  ASSERT_EQ(pipe2(log, O_CLOEXEC), 0);
  close(log[0]);  // nobody reads: the game's very first line already finds the pipe closed
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, log[1], 2);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(log[1]);
  ASSERT_EQ(spawned, 0);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "died of signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  rapidjson::Document document;
  document.Parse(readText(state).c_str());
  ASSERT_TRUE(document.IsObject());
  EXPECT_EQ(document["frame"].GetInt(), 240);
  EXPECT_FALSE(fs::exists(dir_ / "data" / "store.sqlite3-wal"));
}

TEST_F(HostRunTest, WithoutADisplayTheWindowSaysSoInOneLine) {
  requireGame();
  const RunResult result =
      run({"--assets", DOTGAME_ASSET_ROOT, "--data-dir", (dir_ / "data").string(), "--frames", "3"},
          // No sound card either, as on most machines without a display: the window is tried first.
          {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER=alsa",
           "ALSA_CONFIG_PATH=/nonexistent"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(lineCount(result.err), 1u) << result.err;
  EXPECT_EQ(result.err.rfind("E/window: no display", 0), 0u) << result.err;
  EXPECT_NE(result.err.find("--headless"), std::string::npos) << result.err;
}

// A run without a service it can do without says so in one warning, naming what is lost and
// why, and no library speaks past the log.
TEST_F(HostRunTest, AMissingServiceIsOneWarning) {
  requireGame();
  // A data directory on a file system of its own, in a mount namespace of the run's own; exit
  // status 77 when this machine cannot make one.
  const auto mounted = [&](const std::string& setUp) {
    return std::vector<std::string>{"unshare", "--mount", "sh", "-c",
                                    "mkdir -p \"$0\" && " + setUp + " || exit 77; exec \"$@\"", (dir_ / "mnt").string()};
  };
  const std::string mnt = (dir_ / "mnt").string();
  struct Case {
    const char* name;
    std::vector<std::string> launcher;
    bool window;
    std::string dataDir;
    std::vector<std::string> env;
    const char* says;
  };
  const Case cases[] = {
      {"no sound driver", {}, true, "", {"SDL_AUDIODRIVER=no-such-driver"}, "W/audio: no sound device ("},
      // ALSA without a configuration fails as it does without a card, on any machine.
      {"no sound card", {}, true, "", {"SDL_AUDIODRIVER=alsa", "ALSA_CONFIG_PATH=/nonexistent"},
       "W/audio: no sound device ("},
      {"data directory in /proc", {}, false, "/proc/self/no-such-dir", {},
       "none can be made in /proc/self"},
      {"read-only data directory", mounted("mount -t tmpfs -o ro tmpfs \"$0\""), false, mnt + "/dotgame", {},
       "Read-only file system"},
      {"full disk", mounted("mount -t tmpfs -o size=64k tmpfs \"$0\" && mkdir \"$0/dotgame\" && "
                            "{ head -c 1M /dev/zero > \"$0/filler\" 2>/dev/null; true; }"),
       false, mnt + "/dotgame", {}, "is full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"--assets", DOTGAME_ASSET_ROOT, "--frames", "3", "--data-dir",
                                  c.dataDir.empty() ? (dir_ / "data").string() : c.dataDir};
    if (!c.window) args.insert(args.begin(), "--headless");
    std::vector<std::string> env = c.env;
    env.push_back("SDL_VIDEODRIVER=dummy");
    const RunResult result = run(args, env, 0, c.launcher);
    if (result.status == 77) {
      std::cout << "[  SKIPPED ] " << c.name << ": no file system of its own here: " << result.err;
      continue;
    }
    EXPECT_EQ(result.status, 0) << result.err;
    std::string warnings;
    std::istringstream lines(result.err);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_TRUE(line.size() > 2 && line[1] == '/' && std::string("DIWE").find(line[0]) != std::string::npos)
          << "not a log line: " << line;
      if (line.rfind("E/", 0) == 0 || line.rfind("W/", 0) == 0) warnings += line + "\n";
    }
    EXPECT_EQ(lineCount(warnings), 1u) << warnings;
    EXPECT_NE(warnings.find(c.says), std::string::npos) << warnings;
    if (!c.window) {
      EXPECT_NE(warnings.find("the settings and the picture order are not kept"), std::string::npos);
    }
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
  ~XServer() { stop(); }
  // Ends the server, and with it every client's connection.
  void stop() {
    if (pid_ == 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  // Empty when no server could start.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = 0;
  std::string display_;
};

TEST_F(HostRunTest, TheDefaultWindowFitsTheScreen) {
  requireGame();
  struct Case {
    const char* screen;
    int screenWidth, screenHeight;
    std::vector<std::string> size;
    int width, height;  // 0: at most the screen less a title bar, in the default's shape
  };
  const Case cases[] = {
      {"800x600x24", 800, 600, {}, 0, 0},
      {"1366x768x24", 1366, 768, {}, 0, 0},  // the default's own size, less the title bar
      {"800x600x24", 800, 600, {"--size", "1024x768"}, 1024, 768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.screen) + " " + (c.size.empty() ? "default" : c.size[1]));
    XServer server(c.screen);
    if (server.display().empty()) GTEST_SKIP() << "no Xvfb";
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
      EXPECT_LE(width, c.screenWidth - 16);
      EXPECT_LE(height, c.screenHeight - 48);
      EXPECT_GE(height, c.screenHeight * 0.66);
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

// The X server going away under the window ends the run from inside the Xlib call that found
// the connection gone (Xlib's handler must not return): still one line says why, the state is
// written and the store closed, and the status is 1. The screenshot too, where the renderer
// can read its frame without the display.
TEST_F(HostRunTest, ALostDisplayStillWritesTheStateAndClosesTheStore) {
  requireGame();
  for (const char* renderer : {"software", "accelerated"}) {
    SCOPED_TRACE(renderer);
    XServer server("800x600x24");
    if (server.display().empty()) GTEST_SKIP() << "no Xvfb";
    const fs::path state = dir_ / "state.json", shot = dir_ / "shot.png", frames = dir_ / "frames.log";
    for (const fs::path& old : {state, shot, frames, dir_ / "data"}) fs::remove_all(old);
    const std::vector<std::string> args{"--assets", DOTGAME_ASSET_ROOT, "--data-dir", (dir_ / "data").string(),
                                        "--size", "640x384", "--state", state.string(),
                                        "--screenshot", shot.string()};
    // Once the first frame has run, the server goes.
    const Stopper serverGoes{[&frames](pid_t) { return !readText(frames).empty(); },
                             [&server](pid_t) { server.stop(); }};
    const RunResult result = run(args,
                                 {"DISPLAY=" + server.display(), "SDL_VIDEODRIVER", "SDL_AUDIODRIVER=dummy",
                                  std::string("DOTGAME_RENDERER=") + renderer, "DOTGAME_FRAME_LOG=" + frames.string()},
                                 0, {}, serverGoes);
    EXPECT_EQ(result.status, 1) << result.err;
    size_t lines = 0;
    for (size_t at = result.err.find("the display was lost"); at != std::string::npos;
         at = result.err.find("the display was lost", at + 1))
      ++lines;
    EXPECT_EQ(lines, 1u) << result.err;
    rapidjson::Document document;
    document.Parse(readText(state).c_str());
    ASSERT_TRUE(document.IsObject()) << result.err;
    EXPECT_GT(document["frame"].GetInt(), 0);
    EXPECT_TRUE(fs::exists(dir_ / "data" / "store.sqlite3"));
    EXPECT_FALSE(fs::exists(dir_ / "data" / "store.sqlite3-wal"));
    EXPECT_FALSE(fs::exists(dir_ / "data" / "store.sqlite3-shm"));
    if (std::string(renderer) == "software") {
      engine::Image image;
      EXPECT_TRUE(image.initWithFile(shot.string()));
    }
  }
}

}  // namespace
