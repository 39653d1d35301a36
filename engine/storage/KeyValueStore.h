#pragma once
// The persistent key-value store: booleans, integers and strings by key, in an SQLite database
// in the writable directory. Every write is its own committed transaction, durable before the
// call returns. A damaged or foreign database file is moved aside (never deleted) and the store
// starts empty; a write-ahead log beside it that another store wrote is moved aside unread.
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/Hooks.h"

namespace engine {

class KeyValueStore {
 public:
  // The running engine's store, in FileSystem's writable directory, opened on first use.
  static KeyValueStore& instance();
  // Closes the running engine's store; the next instance() opens the file again (a restart).
  static void reset();
  // "store.sqlite3" in FileSystem's writable directory.
  static std::string defaultPath();

  // Opens (or creates) the database at `path`. Never fails outright: a file that cannot be used
  // is moved aside and a fresh one made; when even that fails (unwritable directory, a file
  // locked by another program for too long) the store answers defaults and keeps nothing,
  // with one log line under "store". Several processes may open the same file at once.
  explicit KeyValueStore(const std::string& path);
  ~KeyValueStore();
  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;

  // True when writes reach the file (false after the failure described above).
  bool isPersistent() const;
  const std::string& path() const;

  bool getBool(const std::string& key, bool defaultValue) const;
  int getInt(const std::string& key, int defaultValue) const;
  std::string getString(const std::string& key, const std::string& defaultValue = "") const;
  // Each returns after the write is committed; a failed write logs one line and changes nothing.
  void setBool(const std::string& key, bool value);
  void setInt(const std::string& key, int value);
  void setString(const std::string& key, const std::string& value);

  // Every key and its value as text, in key order.
  std::vector<std::pair<std::string, std::string>> entries() const;
  // The "store" state section: one object, key -> value (numbers for booleans and integers);
  // the first 256 keys, each key and value up to 4 KiB (cut and marked with "...").
  void writeState(JsonWriter& writer) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
