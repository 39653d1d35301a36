#include "engine/base/JsonWriter.h"
#include "engine/storage/KeyValueStore.h"

#include <sqlite3.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <utility>

#include "engine/base/BoundedJournal.h"
#include "engine/base/Log.h"
#include "engine/files/FileSystem.h"

namespace engine {
namespace {

constexpr const char* kTag = "store";
constexpr const char* kFileName = "store.sqlite3";
// What a player loses when the store cannot be written: everything the game keeps in it.
constexpr const char* kNotKept = "the settings and the picture order are not kept after this run";
// Long enough for another run of the game to finish its write; a write takes milliseconds.
constexpr int kBusyTimeoutMs = 5000;

// What went wrong while opening: a file that is not (or no longer) our database is moved aside;
// a file we merely cannot reach right now (locked, unwritable) is left alone, because it may be
// a healthy store that another run holds.
// A log beside the file that another store wrote (StrayLog) is moved aside before anything of
// it reaches the file.
enum class OpenResult { Ok, Unusable, Unavailable, StrayLog };

OpenResult classify(int rc) {
  switch (rc & 0xff) {
    case SQLITE_OK: return OpenResult::Ok;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_ERROR:  // a foreign schema: our statements do not prepare
      return OpenResult::Unusable;
    default: return OpenResult::Unavailable;
  }
}

bool fileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Moves `from` to `to` without ever replacing an existing file: link() refuses an existing
// target, and the original goes only once the new name holds it.
bool moveWithoutReplacing(const std::string& from, const std::string& to) {
  if (link(from.c_str(), to.c_str()) == 0) return unlink(from.c_str()) == 0;
  if (errno == EEXIST) return false;
  // Filesystems without hard links: a checked rename is the best available.
  if (fileExists(to)) return false;
  return std::rename(from.c_str(), to.c_str()) == 0;
}

// Moves the database (with `withDatabase`) and its companion files to
// "<path>.<label>-<date>-<time>[-n]" (the companions keep their suffix) and returns the new name
// of the first file moved, or empty when it could not be moved.
std::string moveAside(const std::string& path, const char* label, bool withDatabase) {
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string target = path + '.' + label + '-' + stamp;
    if (attempt) target += '-' + std::to_string(attempt);
    if (fileExists(target) || fileExists(target + "-wal")) continue;
    const std::string first = withDatabase ? path : path + "-wal";
    const std::string firstTarget = withDatabase ? target : target + "-wal";
    if (!moveWithoutReplacing(first, firstTarget)) {
      if (fileExists(firstTarget)) continue;  // lost a race for the name
      return {};
    }
    // A stale WAL left beside a fresh database would be replayed into it; it belongs to the old
    // file. A log's index goes with the log.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
      if (!withDatabase && std::strcmp(suffix, "-journal") == 0) continue;
      if (fileExists(path + suffix)) moveWithoutReplacing(path + suffix, target + suffix);
    }
    return firstTarget;
  }
  return {};
}

// The id a store keeps in its database header (the application id, bytes 68-71, big-endian), as
// the file itself holds it, before any log is replayed over it; 0 when there is none to read.
uint32_t idInFile(const std::string& path) {
  unsigned char header[100];
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return 0;
  const size_t got = std::fread(header, 1, sizeof header, file);
  std::fclose(file);
  if (got != sizeof header || std::memcmp(header, "SQLite format 3", 16) != 0) return 0;
  return uint32_t{header[68]} << 24 | uint32_t{header[69]} << 16 | uint32_t{header[70]} << 8 | header[71];
}

// sqlite says only "unable to open database file" or "disk I/O error"; the directory usually
// says why: it is missing and cannot be made, it cannot be written, or its disk is full.
std::string directoryProblem(const std::string& path, const std::string& sqliteError) {
  const std::filesystem::path dir = std::filesystem::path(path).parent_path();
  if (dir.empty()) return sqliteError;
  std::error_code error;
  if (!std::filesystem::is_directory(dir, error)) {
    // The nearest ancestor that exists is where making it failed.
    std::filesystem::path parent = dir;
    while (!parent.empty() && parent != parent.parent_path() && !std::filesystem::exists(parent, error))
      parent = parent.parent_path();
    const std::string missing = "there is no directory " + dir.string();
    if (parent.empty() || !std::filesystem::exists(parent, error)) return missing;
    if (!std::filesystem::is_directory(parent, error))
      return parent == dir ? dir.string() + " is a file, not a directory" : missing + " and " + parent.string() + " is a file";
    if (access(parent.c_str(), W_OK) != 0)
      return missing + " and none can be made in " + parent.string() + ": " + std::strerror(errno);
    return missing;
  }
  if (access(dir.c_str(), W_OK) != 0) return dir.string() + ": " + std::strerror(errno);
  struct statvfs disk = {};
  if (statvfs(dir.c_str(), &disk) == 0 && disk.f_bavail == 0) return "the disk holding " + dir.string() + " is full";
  return sqliteError;
}

}  // namespace

struct KeyValueStore::Impl {
  std::string path;
  sqlite3* db = nullptr;
  sqlite3_stmt* select = nullptr;
  sqlite3_stmt* upsert = nullptr;
  sqlite3_stmt* list = nullptr;
  sqlite3_stmt* begin = nullptr;
  sqlite3_stmt* stamp = nullptr;
  sqlite3_stmt* commit = nullptr;
  // This store's own random id, in the database header. Every write stamps it into the same
  // transaction, so a log always ends with the id of the store that wrote it and a log moved
  // beside another store's file is told apart when it is opened.
  uint32_t id = 0;
  uint32_t strayId = 0;  // the id a stray log carried
  std::string error;  // the message of the last failed open step
  bool writeFailed = false;  // reported once: every later write fails the same way
  bool persistent = false;   // open on its file, not only in memory

  // Without its file the store keeps what is written in memory for the rest of the run: the
  // settings a child changes and the deck dealt from still hold until the game ends.
  void openInMemory() {
    const std::string file = std::exchange(path, ":memory:");
    if (open() != OpenResult::Ok) close();
    path = file;
  }

  ~Impl() { close(); }

  void close() {
    for (sqlite3_stmt** stmt : {&select, &upsert, &list, &begin, &stamp, &commit}) {
      sqlite3_finalize(*stmt);
      *stmt = nullptr;
    }
    if (db) sqlite3_close_v2(db);
    db = nullptr;
  }

  OpenResult fail(int rc) {
    error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    close();
    return classify(rc);
  }

  OpenResult exec(const char* sql) {
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? OpenResult::Ok : fail(rc);
  }

  OpenResult open() {
    // Only a log left beside the file (the last run was killed, or another runs now) is checked.
    const uint32_t fileId = fileExists(path + "-wal") ? idInFile(path) : 0;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // Reading the id replays the log, in memory only. Before the quick check: a foreign log's
    // pages mixed with ours would fail it and send our own file aside. A file without an id
    // (new, or from before stores had one) cannot be told from its log and is not checked.
    if (fileId != 0) {
      if (OpenResult r = readId(); r != OpenResult::Ok) return r;
      if (id != fileId) {
        strayId = std::exchange(id, fileId);
        // Closing would otherwise copy the log into the file.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        close();
        return OpenResult::StrayLog;
      }
    }
    // Checked before anything writes, so a file that gets moved aside keeps its bytes.
    if (OpenResult r = quickCheck(); r != OpenResult::Ok) return r;
    if (OpenResult r = checkSchema(); r != OpenResult::Ok) return r;
    // Before the switch to WAL, so that a new file holds its id itself and not only its log.
    if (OpenResult r = settleId(); r != OpenResult::Ok) return r;
    // WAL lets a second run read while one writes; FULL syncs the log at every commit, so a
    // write is on disk before set*() returns.
    if (OpenResult r = exec("PRAGMA journal_mode=WAL"); r != OpenResult::Ok) return r;
    if (OpenResult r = exec("PRAGMA synchronous=FULL"); r != OpenResult::Ok) return r;
    if (OpenResult r = exec("CREATE TABLE IF NOT EXISTS entries(key TEXT PRIMARY KEY NOT NULL, value NOT NULL)");
        r != OpenResult::Ok)
      return r;
    const std::string stampSql = "PRAGMA application_id = " + std::to_string(static_cast<int32_t>(id));
    const std::pair<sqlite3_stmt**, const char*> statements[] = {
        {&select, "SELECT value FROM entries WHERE key = ?1"},
        {&upsert, "INSERT INTO entries(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value"},
        {&list, "SELECT key, value FROM entries ORDER BY key"},
        {&begin, "BEGIN IMMEDIATE"},
        {&stamp, stampSql.c_str()},
        {&commit, "COMMIT"},
    };
    for (auto [stmt, sql] : statements) {
      rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr);
      if (rc != SQLITE_OK) return fail(rc);
    }
    return OpenResult::Ok;
  }

  OpenResult readId() {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA application_id", -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) id = static_cast<uint32_t>(sqlite3_column_int64(stmt, 0));
    sqlite3_finalize(stmt);
    return rc == SQLITE_ROW ? OpenResult::Ok : fail(rc);
  }

  // A new file, or one from before stores had ids, gets one; under the write lock, so that two
  // runs opening it at once agree on it.
  OpenResult settleId() {
    if (OpenResult r = readId(); r != OpenResult::Ok || id != 0) return r;
    if (OpenResult r = exec("BEGIN IMMEDIATE"); r != OpenResult::Ok) return r;
    if (OpenResult r = readId(); r != OpenResult::Ok) return r;
    while (id == 0) sqlite3_randomness(sizeof id, &id);
    const std::string sql = "PRAGMA application_id = " + std::to_string(static_cast<int32_t>(id)) + "; COMMIT";
    return exec(sql.c_str());
  }

  OpenResult quickCheck() {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    bool ok = false;
    int rows = 0;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(stmt, 0);
      ok = ++rows == 1 && text && std::strcmp(reinterpret_cast<const char*>(text), "ok") == 0;
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) return fail(rc);
    if (!ok) {
      error = "integrity check failed";
      close();
      return OpenResult::Unusable;
    }
    return OpenResult::Ok;
  }

  // An existing "entries" table must have our columns; another program's table of that name
  // would otherwise fail every statement later.
  OpenResult checkSchema() {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'entries'", -1,
                                &stmt, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    rc = sqlite3_step(stmt);
    bool exists = rc == SQLITE_ROW && sqlite3_column_int(stmt, 0) > 0;
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW) return fail(rc);
    if (!exists) return OpenResult::Ok;
    rc = sqlite3_prepare_v2(db, "SELECT key, value FROM entries LIMIT 0", -1, &stmt, nullptr);
    sqlite3_finalize(stmt);
    return rc == SQLITE_OK ? OpenResult::Ok : fail(rc);
  }

  // Runs `stmt` to completion and clears it for the next use.
  static int run(sqlite3_stmt* stmt) {
    int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return rc;
  }

  // The write (bound by the caller) and the id's stamp, as one transaction.
  bool finish(const std::string& key) {
    int rc = run(begin);
    if (rc == SQLITE_DONE) rc = run(upsert);
    if (rc == SQLITE_DONE) rc = run(stamp);
    if (rc == SQLITE_DONE) rc = run(commit);
    if (rc == SQLITE_DONE) return true;
    sqlite3_reset(upsert);
    sqlite3_clear_bindings(upsert);
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    // A full disk fails every write after the first; one line says what that costs.
    if (!writeFailed)
      ENGINE_LOGW(kTag, "cannot write key \"%s\" to %s (%s); %s", key.c_str(), path.c_str(),
                  directoryProblem(path, sqlite3_errstr(rc)).c_str(), kNotKept);
    writeFailed = true;
    return false;
  }

  template <typename Read, typename T>
  T read(const std::string& key, T defaultValue, Read readColumn) const {
    if (!select) return defaultValue;
    sqlite3_bind_text(select, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    T value = defaultValue;
    int rc = sqlite3_step(select);
    if (rc == SQLITE_ROW) {
      value = readColumn(select);
    } else if (rc != SQLITE_DONE) {
      ENGINE_LOGE(kTag, "read of key \"%s\" from %s failed: %s", key.c_str(), path.c_str(), sqlite3_errstr(rc));
    }
    sqlite3_reset(select);
    sqlite3_clear_bindings(select);
    return value;
  }

  template <typename Bind>
  void write(const std::string& key, Bind bindValue) {
    if (!upsert) return;
    sqlite3_bind_text(upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    bindValue(upsert);
    finish(key);
  }
};

std::string KeyValueStore::defaultPath() { return FileSystem::instance().writableDir() + kFileName; }

KeyValueStore::KeyValueStore(const std::string& path) : impl_(std::make_unique<Impl>()) {
  impl_->path = path;
  OpenResult result = impl_->open();
  if (result == OpenResult::StrayLog) {
    // Replayed, another store's log would stand in for this store's settings and deck, or mix
    // its pages with ours. Unread, it leaves the file as it was last written in full.
    const std::string movedTo = moveAside(path, "foreign", false);
    if (movedTo.empty()) {
      ENGINE_LOGW(kTag, "%s-wal is another store's log (id %08x, this store's is %08x) and could not be moved aside; %s",
                  path.c_str(), impl_->strayId, impl_->id, kNotKept);
      impl_->openInMemory();
      return;
    }
    ENGINE_LOGW(kTag,
                "%s-wal is another store's log (id %08x, this store's is %08x); moved it unread to %s: the settings "
                "and the picture order are those %s holds itself, and a change still only in its own log is lost",
                path.c_str(), impl_->strayId, impl_->id, movedTo.c_str(), path.c_str());
    result = impl_->open();
  }
  if (result == OpenResult::Unusable) {
    std::string movedTo = moveAside(path, "damaged", true);
    if (movedTo.empty()) {
      ENGINE_LOGW(kTag, "%s is unusable (%s) and could not be moved aside; %s", path.c_str(), impl_->error.c_str(),
                  kNotKept);
      impl_->openInMemory();
      return;
    }
    ENGINE_LOGE(kTag, "%s is unusable (%s); moved it to %s and started an empty store", path.c_str(),
                impl_->error.c_str(), movedTo.c_str());
    result = impl_->open();
  }
  if (result == OpenResult::Ok) {
    impl_->persistent = true;
    return;
  }
  ENGINE_LOGW(kTag, "cannot open %s (%s); %s", path.c_str(), directoryProblem(path, impl_->error).c_str(), kNotKept);
  impl_->openInMemory();
}

KeyValueStore::~KeyValueStore() = default;

bool KeyValueStore::isPersistent() const { return impl_->persistent; }
const std::string& KeyValueStore::path() const { return impl_->path; }

bool KeyValueStore::getBool(const std::string& key, bool defaultValue) const {
  return impl_->read(key, defaultValue, [](sqlite3_stmt* s) { return sqlite3_column_int64(s, 0) != 0; });
}

int KeyValueStore::getInt(const std::string& key, int defaultValue) const {
  return impl_->read(key, defaultValue, [](sqlite3_stmt* s) { return sqlite3_column_int(s, 0); });
}

std::string KeyValueStore::getString(const std::string& key, const std::string& defaultValue) const {
  return impl_->read(key, defaultValue, [](sqlite3_stmt* s) {
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    return std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(s, 0)));
  });
}

void KeyValueStore::setBool(const std::string& key, bool value) {
  impl_->write(key, [value](sqlite3_stmt* s) { sqlite3_bind_int(s, 2, value ? 1 : 0); });
}

void KeyValueStore::setInt(const std::string& key, int value) {
  impl_->write(key, [value](sqlite3_stmt* s) { sqlite3_bind_int(s, 2, value); });
}

void KeyValueStore::setString(const std::string& key, const std::string& value) {
  impl_->write(key, [&value](sqlite3_stmt* s) {
    sqlite3_bind_text(s, 2, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  });
}

std::vector<std::pair<std::string, std::string>> KeyValueStore::entries() const {
  std::vector<std::pair<std::string, std::string>> result;
  sqlite3_stmt* list = impl_->list;
  if (!list) return result;
  while (sqlite3_step(list) == SQLITE_ROW) {
    auto text = [list](int column) {
      const char* t = reinterpret_cast<const char*>(sqlite3_column_text(list, column));
      return std::string(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(list, column)));
    };
    result.emplace_back(text(0), text(1));
  }
  sqlite3_reset(list);
  return result;
}

void KeyValueStore::writeState(JsonWriter& writer) const {
  // The game keeps a handful of short values (the longest, the deck, is about 500 bytes); a
  // file written by something else could hold any number of any size, and the dump shows no
  // more than these of them.
  constexpr int kMaxStateEntries = 256;
  constexpr size_t kMaxStateTextBytes = 4096;
  writer.StartObject();
  sqlite3_stmt* list = impl_->list;
  for (int shown = 0; list && shown < kMaxStateEntries && sqlite3_step(list) == SQLITE_ROW; ++shown) {
    const auto text = [list](int column) {
      const char* t = reinterpret_cast<const char*>(sqlite3_column_text(list, column));
      return clippedForJournal(std::string_view(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(list, column))),
                               kMaxStateTextBytes);
    };
    const std::string key = text(0);
    writer.Key(key.data(), key.size());
    if (sqlite3_column_type(list, 1) == SQLITE_INTEGER) {
      writer.Int64(sqlite3_column_int64(list, 1));
    } else {
      const std::string value = text(1);
      writer.String(value.data(), value.size());
    }
  }
  if (list) sqlite3_reset(list);
  writer.EndObject();
}

}  // namespace engine
