#include "engine/backends/browser/BrowserStore.h"

#include <emscripten.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/storage/KeyValueStore.h"

extern "C" {
int web_store_save(const char* path, const uint8_t* bytes, int length);
int web_store_restore(const char* path);
}

namespace engine {
namespace {

constexpr const char* kTag = "store";
constexpr const char* kVfsName = "browser-store";

struct State {
  sqlite3_vfs vfs{};
  sqlite3_vfs* underlying = nullptr;
  std::string directory;
  long saved = 0;
  long failed = 0;
  // What the saves cost since the costs were last taken (for the benchmarks).
  long costCount = 0;
  double costSum = 0;
  double costMax = 0;
  size_t lastBytes = 0;
};

State& state() {
  static State s;
  return s;
}

// Our file object; the underlying VFS's file object follows it in the same allocation.
struct SavedFile {
  sqlite3_file base;
  std::string* path;  // set for the files that are saved on sync, else null
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

SavedFile* cast(sqlite3_file* file) { return reinterpret_cast<SavedFile*>(file); }

int saveWholeFile(SavedFile* file) {
  const double started = emscripten_get_now();
  struct Costed {
    double started;
    ~Costed() {
      const double spent = emscripten_get_now() - started;
      State& s = state();
      ++s.costCount;
      s.costSum += spent;
      s.costMax = std::max(s.costMax, spent);
    }
  } costed{started};
  sqlite3_file* real = file->real();
  sqlite3_int64 size = 0;
  int rc = real->pMethods->xFileSize(real, &size);
  if (rc != SQLITE_OK) return rc;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  state().lastBytes = bytes.size();
  if (size > 0) {
    rc = real->pMethods->xRead(real, bytes.data(), static_cast<int>(size), 0);
    if (rc != SQLITE_OK) return rc;
  }
  if (!web_store_save(file->path->c_str(), bytes.data(), static_cast<int>(bytes.size()))) {
    ++state().failed;
    ENGINE_LOGE(kTag, "the browser refused to keep %s (%lld bytes)", file->path->c_str(), size);
    // Reported as a failed sync, so the write is not acknowledged.
    return SQLITE_IOERR_FSYNC;
  }
  ++state().saved;
  return SQLITE_OK;
}

int xClose(sqlite3_file* file) {
  SavedFile* f = cast(file);
  int rc = f->real()->pMethods ? f->real()->pMethods->xClose(f->real()) : SQLITE_OK;
  delete f->path;
  f->path = nullptr;
  return rc;
}
int xRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  return cast(f)->real()->pMethods->xRead(cast(f)->real(), buffer, amount, offset);
}
int xWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
  return cast(f)->real()->pMethods->xWrite(cast(f)->real(), buffer, amount, offset);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size) { return cast(f)->real()->pMethods->xTruncate(cast(f)->real(), size); }
int xSync(sqlite3_file* file, int flags) {
  SavedFile* f = cast(file);
  int rc = f->real()->pMethods->xSync(f->real(), flags);
  if (rc == SQLITE_OK && f->path) rc = saveWholeFile(f);
  return rc;
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size) { return cast(f)->real()->pMethods->xFileSize(cast(f)->real(), size); }
int xLock(sqlite3_file* f, int level) { return cast(f)->real()->pMethods->xLock(cast(f)->real(), level); }
int xUnlock(sqlite3_file* f, int level) { return cast(f)->real()->pMethods->xUnlock(cast(f)->real(), level); }
int xCheckReservedLock(sqlite3_file* f, int* out) {
  return cast(f)->real()->pMethods->xCheckReservedLock(cast(f)->real(), out);
}
int xFileControl(sqlite3_file* f, int op, void* arg) {
  return cast(f)->real()->pMethods->xFileControl(cast(f)->real(), op, arg);
}
int xSectorSize(sqlite3_file* f) { return cast(f)->real()->pMethods->xSectorSize(cast(f)->real()); }
int xDeviceCharacteristics(sqlite3_file* f) {
  return cast(f)->real()->pMethods->xDeviceCharacteristics(cast(f)->real());
}

// Version 1 methods: without shared memory SQLite keeps a rollback journal instead of a
// write-ahead log, so every commit ends with a sync of the database file itself, which is the
// one file saved. (A second tab of the game would only ever read an older copy.)
const sqlite3_io_methods kMethods = {1,     xClose,         xRead,   xWrite,      xTruncate,          xSync,
                                     xFileSize, xLock,      xUnlock, xCheckReservedLock, xFileControl,
                                     xSectorSize, xDeviceCharacteristics, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr};

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  State& s = state();
  SavedFile* f = cast(file);
  f->base.pMethods = nullptr;
  f->path = nullptr;
  int rc = s.underlying->xOpen(s.underlying, name, f->real(), flags, outFlags);
  if (rc != SQLITE_OK) return rc;
  if (name && (flags & SQLITE_OPEN_MAIN_DB) && std::strncmp(name, s.directory.c_str(), s.directory.size()) == 0) {
    f->path = new std::string(name);
  }
  f->base.pMethods = &kMethods;
  return SQLITE_OK;
}

int xDelete(sqlite3_vfs*, const char* name, int syncDir) {
  return state().underlying->xDelete(state().underlying, name, syncDir);
}
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
  return state().underlying->xAccess(state().underlying, name, flags, out);
}
int xFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return state().underlying->xFullPathname(state().underlying, name, size, out);
}
int xRandomness(sqlite3_vfs*, int size, char* out) {
  return state().underlying->xRandomness(state().underlying, size, out);
}
int xSleep(sqlite3_vfs*, int micros) { return state().underlying->xSleep(state().underlying, micros); }
int xCurrentTime(sqlite3_vfs*, double* out) { return state().underlying->xCurrentTime(state().underlying, out); }
int xGetLastError(sqlite3_vfs*, int size, char* out) {
  return state().underlying->xGetLastError ? state().underlying->xGetLastError(state().underlying, size, out) : 0;
}

}  // namespace

bool BrowserStore::install(const std::string& directory, const std::string& databasePath) {
  State& s = state();
  if (s.underlying) return true;
  s.underlying = sqlite3_vfs_find(nullptr);
  if (!s.underlying) {
    ENGINE_LOGE(kTag, "SQLite has no file layer to build on");
    return false;
  }
  s.directory = directory;
  if (web_store_restore(databasePath.c_str())) ENGINE_LOGI(kTag, "restored %s from the browser", databasePath.c_str());

  sqlite3_vfs& vfs = s.vfs;
  vfs.iVersion = 1;
  vfs.szOsFile = static_cast<int>(sizeof(SavedFile)) + s.underlying->szOsFile;
  vfs.mxPathname = s.underlying->mxPathname;
  vfs.zName = kVfsName;
  vfs.xOpen = xOpen;
  vfs.xDelete = xDelete;
  vfs.xAccess = xAccess;
  vfs.xFullPathname = xFullPathname;
  vfs.xRandomness = xRandomness;
  vfs.xSleep = xSleep;
  vfs.xCurrentTime = xCurrentTime;
  vfs.xGetLastError = xGetLastError;
  if (sqlite3_vfs_register(&vfs, 1) != SQLITE_OK) {
    ENGINE_LOGE(kTag, "cannot register the browser's file layer");
    return false;
  }
  return true;
}

long BrowserStore::savedCount() { return state().saved; }
long BrowserStore::failedCount() { return state().failed; }

std::string BrowserStore::takeSaveCosts() {
  State& s = state();
  std::string text = std::to_string(s.costCount) + "," + std::to_string(s.costSum) + "," + std::to_string(s.costMax) +
                     "," + std::to_string(s.lastBytes);
  s.costCount = 0;
  s.costSum = s.costMax = 0;
  return text;
}

}  // namespace engine

// What saving the store cost since the last call, "saves,total ms,longest ms,bytes of the last
// file saved", for the benchmarks; the text stays valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* dotgame_store_costs() {
  static std::string text;
  text = engine::BrowserStore::takeSaveCosts();
  return text.c_str();
}

// For the benchmarks: writes number `first` to `first + count - 1` to a store of its own beside
// the game's, saved to the browser the same way (`saved`), or else one in the module's memory
// only (the same writes without the save, side by side), each as "n=<number>;" and a text as
// long as a whole deck, and times each from the call until it is acknowledged. The times in ms,
// comma-separated; the text stays valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* dotgame_store_bench(int saved, int first, int count) {
  static std::string text;
  static engine::KeyValueStore savedStore("/data/bench.sqlite3");
  static engine::KeyValueStore memoryStore("/tmp/bench.sqlite3");
  static std::string deck = [] {
    std::string d;
    for (int i = 0; i < 134; ++i) d += (i ? "," : "") + std::to_string((i * 37) % 134);
    return d;
  }();
  engine::KeyValueStore& store = saved ? savedStore : memoryStore;
  text.clear();
  for (int n = first; n < first + count; ++n) {
    const double started = emscripten_get_now();
    store.setString("bench", "n=" + std::to_string(n) + ";" + deck);
    text += (n > first ? "," : "") + std::to_string(emscripten_get_now() - started);
  }
  return text.c_str();
}
