#include "engine/base/JsonWriter.h"
#include "engine/storage/KeyValueStore.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <rapidjson/document.h>
#include <vector>

#include "engine/base/Log.h"
#include "tests/services/TempDir.h"

using engine::KeyValueStore;

namespace {

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened reads as an empty
// string, not as an error.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream closes at the end of the statement, so the bytes have left its buffer
// before a store opens the file.
void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Bare file names, to be passed to dir.file(), in whatever order the directory yields them. A
// "-wal" companion is skipped so that one moved database counts once.
std::vector<std::string> damagedCopies(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    std::string name = entry.path().filename().string();
    if (name.find(".damaged-") != std::string::npos && name.find("-wal") == std::string::npos) names.push_back(name);
  }
  return names;
}

// "k12": built with append, which GCC 12 at -O3 does not mistake for an overlapping copy.
std::string numbered(const char* prefix, int n) { return std::string(prefix).append(std::to_string(n)); }

// Counts since the last logClearJournal(); each comparison adds 0 or 1.
int storeLogLines() {
  int count = 0;
  for (const auto& record : engine::logJournal()) count += record.tag == "store";
  return count;
}

class KeyValueStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::logSetEchoToStderr(false);
    // Lines left by an earlier test would otherwise be counted by storeLogLines().
    engine::logClearJournal();
  }
  void TearDown() override { engine::logSetEchoToStderr(true); }
  TempDir dir;
};

TEST_F(KeyValueStoreTest, AbsentKeysGiveDefaultsAndWritesSurviveReopening) {
  const std::string path = dir.file("store.sqlite3");
  // Quotes and SQL in keys and values are plain data.
  const std::string oddKey = "key'; DROP TABLE entries; --";
  {
    // This store is destroyed at the end of the block, so the checks after it read what reached
    // the file.
    KeyValueStore store(path);
    ASSERT_TRUE(store.isPersistent());
    // The same absent key is asked for with both defaults, so a fixed answer would fail one of the
    // two.
    EXPECT_TRUE(store.getBool("key_sound_is_enabled", true));
    EXPECT_FALSE(store.getBool("key_sound_is_enabled", false));
    EXPECT_EQ(store.getInt("key_setting_language", 7), 7);
    EXPECT_EQ(store.getString("key_shuffle_array", "none"), "none");
    EXPECT_EQ(store.getString("key_shuffle_array"), "");

    store.setBool("key_sound_is_enabled", false);
    store.setInt("key_setting_language", 1);
    store.setInt("negative", -15);
    store.setString("key_shuffle_array", "3,0,12");
    store.setString(oddKey, "it's \"quoted\"");
    store.setString("empty", "");
    store.setInt("key_setting_language", 0);  // overwrite
  }
  KeyValueStore store(path);
  EXPECT_FALSE(store.getBool("key_sound_is_enabled", true));
  // The default 5 differs from the stored 0, which tells a stored zero from an absent key.
  EXPECT_EQ(store.getInt("key_setting_language", 5), 0);
  EXPECT_EQ(store.getInt("negative", 0), -15);
  EXPECT_EQ(store.getString("key_shuffle_array"), "3,0,12");
  EXPECT_EQ(store.getString(oddKey), "it's \"quoted\"");
  // A stored empty string counts as present and does not fall back to the default.
  EXPECT_EQ(store.getString("empty", "default"), "");
  // Seven writes went to six keys: the second write of key_setting_language replaced the first.
  EXPECT_EQ(store.entries().size(), 6u);
  EXPECT_EQ(storeLogLines(), 0);
}

TEST_F(KeyValueStoreTest, StateListsEveryKeyWithItsValue) {
  KeyValueStore store(dir.file("store.sqlite3"));
  store.setBool("is_first_run", false);
  store.setInt("key_setting_language", 1);
  store.setString("key_shuffle_array", "5,9");
  // A value no game writes (a file changed by something else) is shown only in part.
  store.setString("long", std::string(1 << 20, 'v'));
  engine::JsonWriter writer;
  store.writeState(writer);
  rapidjson::Document state;
  state.Parse(writer.text().data());
  ASSERT_TRUE(state.IsObject());
  EXPECT_EQ(state.MemberCount(), 4u);
  EXPECT_EQ(std::string(state["long"].GetString()), std::string(4093, 'v') + "...");
  EXPECT_EQ(state["is_first_run"].GetInt(), 0);
  EXPECT_EQ(state["key_setting_language"].GetInt(), 1);
  EXPECT_STREQ(state["key_shuffle_array"].GetString(), "5,9");
}

// Files that are not our database: each is moved aside intact under a new name, with one log line,
// and the store starts empty and usable.
TEST_F(KeyValueStoreTest, UnusableFileIsMovedAsideAndStoreStartsEmpty) {
  const std::string path = dir.file("store.sqlite3");
  auto garbage = [&] { writeFile(path, "this is not a database, just some text the player's file manager left\n"); };
  // The 400 values of 100 bytes make the file larger than the 16384 bytes up to which it is
  // overwritten. The inner block closes the store first, so it cannot write to the file after the
  // damage.
  auto damaged = [&] {
    {
      KeyValueStore store(path);
      for (int i = 0; i < 400; ++i) store.setString(numbered("key", i), std::string(100, 'x'));
    }
    // Scribble over the middle of the file: the header stays valid, the b-tree pages do not.
    std::string bytes = readFile(path);
    // The cast keeps the low byte, so the filler varies: offset 4096 gets 0xA5 and 4097 gets 0xA4.
    for (size_t i = 4096; i < bytes.size() && i < 4096 * 4; ++i) bytes[i] = static_cast<char>(0xA5 ^ i);
    writeFile(path, bytes);
  };
  // A valid SQLite file whose entries table has other columns, so only the schema can give it
  // away.
  auto foreign = [&] {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE entries(a, b, c); INSERT INTO entries VALUES(1, 2, 3)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  };
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  const Case cases[] = {{"garbage", garbage}, {"damaged", damaged}, {"foreign", foreign}};
  size_t moved = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The side files go too, since a log left by the previous case's store does not belong to the
    // new file.
    std::filesystem::remove(path);
    std::filesystem::remove(path + "-wal");
    std::filesystem::remove(path + "-shm");
    c.make();
    // Taken before the store opens the path, as the reference for the moved copy.
    const std::string original = readFile(path);
    // Making the damaged file opens a store of its own; only lines from the opening below should
    // count.
    engine::logClearJournal();

    KeyValueStore store(path);
    EXPECT_TRUE(store.isPersistent());
    EXPECT_TRUE(store.entries().empty());
    EXPECT_EQ(storeLogLines(), 1);
    store.setInt("after", 42);
    EXPECT_EQ(store.getInt("after", 0), 42);

    std::vector<std::string> copies = damagedCopies(dir);
    // Copies from earlier cases stay in the directory, so the expected number grows from 1 to 3.
    ASSERT_EQ(copies.size(), ++moved) << "each unusable file gets a name of its own";
    bool kept = false;
    // Directory order is unspecified, so the new copy is found by its contents among all of them.
    for (const auto& copy : copies) kept |= readFile(dir.file(copy)) == original;
    EXPECT_TRUE(kept) << "the moved file keeps its bytes";
  }
}

// Another store's write-ahead log moved beside our file (a copied or restored folder) would be
// replayed over it: its settings would replace ours without a word. It is moved aside unread,
// with one warning, whether it holds the other store's first writes (its whole schema) or only
// the later ones (the pages of the entries).
TEST_F(KeyValueStoreTest, AnotherStoresLogIsMovedAsideUnreadAndOurSettingsKept) {
  // A SQLite built without the write-ahead log (the web build's) never leaves a -wal to find.
  if (sqlite3_compileoption_used("OMIT_WAL")) GTEST_SKIP() << "this SQLite has no write-ahead log";
  struct Case {
    const char* name;
    bool otherCreatedEarlier;  // the other store's log then holds only its entries' pages
  };
  for (const Case& c : {Case{"first writes", false}, Case{"later writes", true}}) {
    SCOPED_TRACE(c.name);
    TempDir here;
    const std::string ours = here.file("store.sqlite3");
    const std::string theirs = here.file("other.sqlite3");
    {
      KeyValueStore store(ours);
      store.setInt("key_setting_language", 1);
      store.setString("key_shuffle_array", "3,0,12");
    }
    if (c.otherCreatedEarlier) KeyValueStore(theirs).setInt("key_setting_language", 5);
    KeyValueStore other(theirs);  // open: its log is on disk
    other.setInt("key_setting_language", 2);
    other.setString("key_shuffle_array", "7,7");
    other.setBool("only_theirs", true);
    ASSERT_FALSE(std::filesystem::exists(ours + "-wal"));
    const std::string log = readFile(theirs + "-wal");
    ASSERT_FALSE(log.empty());
    writeFile(ours + "-wal", log);
    engine::logClearJournal();

    {
      KeyValueStore store(ours);
      EXPECT_TRUE(store.isPersistent());
      EXPECT_EQ(store.getInt("key_setting_language", 0), 1);
      EXPECT_EQ(store.getString("key_shuffle_array"), "3,0,12");
      EXPECT_FALSE(store.getBool("only_theirs", false));
      store.setInt("key_setting_language", 3);  // and it goes on being written
    }
    ASSERT_EQ(storeLogLines(), 1);
    const engine::LogRecord line = engine::logJournal().back();
    EXPECT_EQ(line.priority, engine::LogPriority::Warn);
    EXPECT_NE(line.message.find(ours + "-wal is another store's log"), std::string::npos) << line.message;
    EXPECT_NE(line.message.find("a change still only in its own log is lost"), std::string::npos) << line.message;
    // Kept byte for byte under the name the line gives.
    std::string moved;
    for (const auto& entry : std::filesystem::directory_iterator(here.path())) {
      const std::string name = entry.path().filename().string();
      if (name.find("store.sqlite3.foreign-") == 0 && name.ends_with("-wal")) moved = name;
    }
    ASSERT_FALSE(moved.empty());
    EXPECT_NE(line.message.find(here.file(moved)), std::string::npos) << line.message;
    EXPECT_EQ(readFile(here.file(moved)), log);

    engine::logClearJournal();
    KeyValueStore reopened(ours);
    EXPECT_EQ(reopened.getInt("key_setting_language", 0), 3);
    EXPECT_EQ(other.getInt("key_setting_language", 0), 2) << "the other store is untouched";
    EXPECT_EQ(storeLogLines(), 0);
  }
}

TEST_F(KeyValueStoreTest, UnreachableDirectoryKeepsWritesForThisRunOnly) {
  KeyValueStore store(dir.file("missing/dir/store.sqlite3"));
  EXPECT_FALSE(store.isPersistent());
  EXPECT_EQ(store.getInt("key", 9), 9);
  // Kept in memory, so a deck dealt from or a language switched holds for the rest of the run.
  store.setInt("key", 3);
  EXPECT_EQ(store.getInt("key", 9), 3);
  ASSERT_EQ(storeLogLines(), 1);
  // One warning that says what is lost and why.
  const engine::LogRecord line = engine::logJournal().back();
  EXPECT_EQ(line.priority, engine::LogPriority::Warn);
  EXPECT_NE(line.message.find("the settings and the picture order are not kept"), std::string::npos) << line.message;
  EXPECT_NE(line.message.find("there is no directory"), std::string::npos) << line.message;
  EXPECT_TRUE(damagedCopies(dir).empty());
}

TEST_F(KeyValueStoreTest, TwoRunsShareOneFile) {
  const std::string path = dir.file("store.sqlite3");
  KeyValueStore first(path);
  KeyValueStore second(path);
  for (int i = 0; i < 20; ++i) {
    first.setInt(numbered("a", i), i);
    second.setInt(numbered("b", i), -i);
  }
  // Each store reads a key that the other one wrote while both were open.
  EXPECT_EQ(first.getInt("b19", 0), -19);
  EXPECT_EQ(second.getInt("a19", 0), 19);
  EXPECT_EQ(first.entries().size(), 40u);
  EXPECT_EQ(storeLogLines(), 0);
}

// A child process writes as fast as it can and reports each write through a pipe once set*()
// has returned; it is killed with SIGKILL at a random moment (also while opening or recovering)
// and every reported write must then be in the file.
TEST_F(KeyValueStoreTest, KeepsEveryAcknowledgedWriteWhenKilled) {
  const std::string path = dir.file("store.sqlite3");
  // The fixed seed repeats the sequence of pauses, though where a kill lands still depends on
  // scheduling.
  std::mt19937 random(20260923);
  std::uniform_int_distribution<int> pause(0, 12000);  // microseconds
  // Grows over all rounds, so each reopening also checks the writes of earlier rounds again.
  std::vector<int> acknowledged;
  constexpr int kKills = 120;
  for (int round = 0; round < kKills; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      // Opened after the fork because a SQLite connection must not be carried into a child. The
      // parent's store from the previous round has already gone out of scope.
      KeyValueStore store(path);
      // Bounded, so an orphan cannot run on if the test itself dies.
      for (int n = store.getInt("last", 0) + 1, end = n + 100000; n < end; ++n) {
        store.setString(numbered("k", n), numbered("v", n));
        // Written after its entry, so "last" does not run ahead of the data. A kill between the
        // two makes the next child write the same number again.
        store.setInt("last", n);
        // Reported only after both setters have returned, which is what makes the number an
        // acknowledged write.
        if (write(fds[1], &n, sizeof n) != sizeof n) break;
      }
      // Leaves without unwinding: running on into the test's end would destroy the fixture in the
      // child and delete the directory the parent still uses.
      _exit(0);
    }
    // With the parent's own write end open, the read loop below would never see the end of the
    // pipe and would block.
    close(fds[1]);
    usleep(static_cast<useconds_t>(pause(random)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended before it was killed";
    int n = 0;
    while (read(fds[0], &n, sizeof n) == sizeof n) acknowledged.push_back(n);
    close(fds[0]);

    KeyValueStore store(path);
    ASSERT_TRUE(store.isPersistent());
    if (!acknowledged.empty()) {
      // It may be greater: the child can die after storing "last" but before reporting it.
      ASSERT_GE(store.getInt("last", 0), acknowledged.back()) << "round " << round;
    }
    for (int value : acknowledged) {
      ASSERT_EQ(store.getString(numbered("k", value)), numbered("v", value))
          << "round " << round << " lost acknowledged write " << value;
    }
  }
  // Without this, a run in which no child got as far as a write would pass.
  EXPECT_GT(acknowledged.size(), 0u);
  // A file left behind by a kill has to open normally, not be taken for a damaged one.
  EXPECT_TRUE(damagedCopies(dir).empty());
  EXPECT_EQ(storeLogLines(), 0);
}

}  // namespace
