/*
 * Checks how FileSystem turns names into paths, reads files under a size limit, reports failures
 * in the log and picks its writable directory. The fixture gives each test an empty temporary
 * asset root and a running Engine, and the tests then work on the shared FileSystem::instance().
 * Refusals are judged twice: by the empty result and by the exact number of lines in the log
 * journal, which therefore has to be clear before the reads under test. The last test needs no
 * fixture, as it calls only a static function.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/base/Log.h"
#include "engine/files/FileSystem.h"

namespace fs = std::filesystem;
using engine::FileSystem;

namespace {

class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side apart; tests within one process
    // share the name, hence the removal before use.
    root_ = fs::temp_directory_path() / ("fs-test-" + std::to_string(getpid()));
    fs::remove_all(root_);
    engine_ = std::make_unique<engine::Engine>();
    FileSystem::instance().setAssetRoot(root_.string());
    engine::logSetEchoToStderr(false);
    // Cleared last, so that lines logged while the engine starts do not count in the tests that
    // expect an exact journal size.
    engine::logClearJournal();
  }
  void TearDown() override {
    // The engine goes first, while the directory it was pointed at still exists.
    engine_.reset();
    fs::remove_all(root_);
    engine::logSetEchoToStderr(true);
  }
  // Makes the parent directories too. The temporary stream closes at the end of its statement, so
  // the file is complete when this returns, and binary mode with a std::string keeps zero bytes.
  void write(const std::string& relative, const std::string& text) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << text;
  }
  fs::path root_;
  std::unique_ptr<engine::Engine> engine_;
};

TEST_F(FileSystemTest, RootFirstThenSearchPathsInOrder) {
  FileSystem& files = FileSystem::instance();
  files.addSearchPath("medium");
  files.addSearchPath("sounds");
  write("medium/a.png", "medium a");
  write("sounds/a.png", "sounds a");
  write("sounds/b.mp3", "sounds b");
  write("c.json", "root c");
  write("medium/c.json", "medium c");
  fs::create_directories(root_ / "medium" / "d.png");  // a directory never matches
  write("sounds/d.png", "sounds d");

  EXPECT_EQ(files.fullPath("a.png"), (root_ / "medium/a.png").string());
  EXPECT_EQ(files.fullPath("b.mp3"), (root_ / "sounds/b.mp3").string());
  EXPECT_EQ(files.fullPath("c.json"), (root_ / "c.json").string());
  EXPECT_EQ(files.fullPath("d.png"), (root_ / "sounds/d.png").string());
  EXPECT_EQ(files.fullPath("missing.png"), "");
  EXPECT_EQ(files.readText("a.png", 64).value_or(""), "medium a");
  // assetName undoes fullPath by taking the root off; a path outside the root comes back
  // unchanged.
  EXPECT_EQ(files.assetName(files.fullPath("a.png")), "medium/a.png");
  EXPECT_EQ(files.assetName("/elsewhere/x.png"), "/elsewhere/x.png");
}

TEST_F(FileSystemTest, AbsoluteNamesAndSearchPaths) {
  FileSystem& files = FileSystem::instance();
  const fs::path other = root_ / "other";
  write("other/e.txt", "e");
  files.addSearchPath(other.string());
  EXPECT_EQ(files.fullPath("e.txt"), (other / "e.txt").string());
  EXPECT_EQ(files.fullPath((other / "e.txt").string()), (other / "e.txt").string());
  // An absolute name is still checked for existence, so a missing one gives the empty string like
  // a relative one.
  EXPECT_EQ(files.fullPath((other / "none.txt").string()), "");
}

TEST_F(FileSystemTest, FullPathsFromARelativeRootCanBeLookedUpAgain) {
  write("medium/fonts/f.fnt", "font");
  const fs::path previous = fs::current_path();
  // The root set below is a bare directory name, which resolves only from its parent.
  fs::current_path(root_.parent_path());
  FileSystem& files = FileSystem::instance();
  files.setAssetRoot(root_.filename().string());
  files.addSearchPath("medium");
  const std::string full = files.fullPath("fonts/f.fnt");
  EXPECT_EQ(full, (root_ / "medium/fonts/f.fnt").string());
  EXPECT_EQ(files.readText(full, 64).value_or(""), "font");
  EXPECT_EQ(files.assetName(full), "medium/fonts/f.fnt");
  // The working directory belongs to the whole process. The checks above are all EXPECT, so a
  // failed one does not return before this line.
  fs::current_path(previous);
}

TEST_F(FileSystemTest, ReadsWholeFilesAndLogsMissingOnes) {
  FileSystem& files = FileSystem::instance();
  // The explicit length matters: built from the literal alone, the string would end at the zero
  // byte and hold only "a".
  write("bin", std::string("a\0b\xff", 4));
  auto bytes = files.readBytes("bin", 4);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, (std::vector<uint8_t>{'a', 0, 'b', 0xff}));
  write("empty", "");
  // An empty file is a successful read, even with a limit of 0; a failure would show here as "x".
  EXPECT_EQ(files.readText("empty", 0).value_or("x"), "");

  EXPECT_FALSE(files.readText("nope.json", 64));
  EXPECT_FALSE(files.readBytes("nope.png", 64));
  const auto journal = engine::logJournal();
  // One line for each failed read, and none for the successful ones before them.
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].tag, "files");
  EXPECT_NE(journal[0].message.find("nope.json"), std::string::npos);
}

// The limit is checked on the open file's size before anything is allocated, so a sparse file
// of a gigabyte costs nothing; one byte over is refused as surely, and exactly at it is read.
TEST_F(FileSystemTest, FilesOverTheirLimitAreRefusedUnreadWithOneLine) {
  FileSystem& files = FileSystem::instance();
  constexpr size_t kLimit = 100;
  write("edge.txt", std::string(kLimit, 'e'));
  EXPECT_EQ(files.readText("edge.txt", kLimit).value_or(""), std::string(kLimit, 'e'));
  EXPECT_EQ(files.readBytes("edge.txt", kLimit).value_or(std::vector<uint8_t>()).size(), kLimit);
  EXPECT_EQ(engine::logJournal().size(), 0u);

  struct Case {
    const char* name;
    uintmax_t size;
  };
  std::vector<Case> cases = {{"over.txt", kLimit + 1}};
#ifndef __EMSCRIPTEN__
  cases.push_back({"sparse.png", uintmax_t{1} << 30});  // the module's files are in memory, never sparse
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(c.name, "start");
    // Grows the 5 bytes of "start" to the wanted size without writing the rest: 101 bytes for
    // over.txt, 1073741824 for sparse.png.
    fs::resize_file(root_ / c.name, c.size);
    // The three ways in must refuse alike: text by name, bytes by name, and the static readFile,
    // which takes the full path.
    for (int reader = 0; reader < 3; ++reader) {
      engine::logClearJournal();
      const std::string path = (root_ / c.name).string();
      const bool read = reader == 0   ? files.readText(c.name, kLimit).has_value()
                        : reader == 1 ? files.readBytes(c.name, kLimit, "picture").has_value()
                                      : FileSystem::readFile(path, kLimit, "picture").has_value();
      EXPECT_FALSE(read);
      const auto journal = engine::logJournal();
      // ASSERT, because indexing an empty journal below would be undefined behaviour.
      ASSERT_EQ(journal.size(), 1u);
      EXPECT_EQ(journal[0].priority, engine::LogPriority::Error);
      EXPECT_NE(journal[0].message.find(path), std::string::npos) << journal[0].message;
      EXPECT_NE(journal[0].message.find(std::to_string(c.size) + " bytes, over the limit of 100"), std::string::npos)
          << journal[0].message;
    }
  }
}

// A file that holds more than its size said (being written meanwhile, or one of the kernel's,
// which all say 0) is not read past that size.
TEST_F(FileSystemTest, AFileHoldingMoreThanItsSizeIsRefused) {
  const std::string growing = "/proc/self/status";
  std::error_code error;
  // The error_code overloads do not throw: a missing file counts as not regular, and the test is
  // skipped.
  if (!fs::is_regular_file(growing, error) || fs::file_size(growing, error) != 0) GTEST_SKIP() << "no " << growing;
  // The limit of 1 MiB is far above what this file holds, so the refusal must come from the size
  // of 0 and not from the limit.
  EXPECT_FALSE(FileSystem::instance().readText(growing, 1 << 20));
  const auto journal = engine::logJournal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_NE(journal[0].message.find(growing + ": cannot read: it holds more than its size"), std::string::npos)
      << journal[0].message;
}

// A directory, or a pipe named like a picture, is refused at once in one line: opening a pipe
// must not wait for a writer.
TEST_F(FileSystemTest, AnythingButARegularFileIsRefusedWithoutWaiting) {
  fs::create_directories(root_ / "dir.png");
  std::vector<fs::path> paths = {root_ / "dir.png"};
  // Where the file system cannot make a pipe, the directory alone is tested.
  if (mkfifo((root_ / "pipe.png").c_str(), 0600) == 0) paths.push_back(root_ / "pipe.png");
  for (const fs::path& path : paths) {
    SCOPED_TRACE(path.string());
    engine::logClearJournal();
    // A plain read-only open of a pipe blocks until a writer comes, so a regression here would
    // hang the test rather than fail it.
    EXPECT_FALSE(FileSystem::readFile(path.string(), 1 << 20, "picture"));
    const auto journal = engine::logJournal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].message, path.string() + ": cannot read: not a regular file");
  }
}

TEST_F(FileSystemTest, WritableDirIsCreatedOnUse) {
  FileSystem& files = FileSystem::instance();
  const fs::path dir = root_ / "data" / "deep";
  files.setWritableDir(dir.string());
  // Must come before the writableDir() call below, which is what creates both missing levels and
  // adds the trailing slash.
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_EQ(files.writableDir(), dir.string() + "/");
  EXPECT_TRUE(fs::is_directory(dir));
}

TEST(FileSystemDefaults, WritableDirFollowsXdg) {
  const char* savedXdg = getenv("XDG_DATA_HOME");
  // Copied, because the setenv calls below may invalidate the pointer getenv returned; afterwards
  // that pointer is only compared with null.
  const std::string saved = savedXdg ? savedXdg : "";
  setenv("XDG_DATA_HOME", "/xdg/data", 1);
  EXPECT_EQ(FileSystem::defaultWritableDir("dotgame"), "/xdg/data/dotgame/");
  setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored, as XDG says
  // Makes sure HOME has a value to build the expected path from: with /root the result is
  // /root/.local/share/dotgame/.
  setenv("HOME", getenv("HOME") ? getenv("HOME") : "/root", 1);
  EXPECT_EQ(FileSystem::defaultWritableDir("dotgame"), std::string(getenv("HOME")) + "/.local/share/dotgame/");
  // A variable that was not set is removed again, not left behind as an empty one.
  if (savedXdg) setenv("XDG_DATA_HOME", saved.c_str(), 1); else unsetenv("XDG_DATA_HOME");
}

}  // namespace
