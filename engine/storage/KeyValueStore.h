#pragma once
// The persistent key-value store: booleans, integers and strings by key, in an SQLite database
// in the writable directory. Every write is its own committed transaction, durable before the
// call returns. A damaged or foreign database file is moved aside (never deleted) and the store
// starts empty. Main thread only.
#include <cstdint>
#include <string>

namespace engine {

class KeyValueStore {
 public:
  // The store in FileSystem's writable directory, opened on first use.
  static KeyValueStore& instance();
  // Closes the shared store; the next instance() opens the file again (tests, restarts).
  static void reset();

  bool getBool(const std::string& key, bool defaultValue) const;
  int getInt(const std::string& key, int defaultValue) const;
  std::string getString(const std::string& key, const std::string& defaultValue = "") const;
  void setBool(const std::string& key, bool value);
  void setInt(const std::string& key, int value);
  void setString(const std::string& key, const std::string& value);
};

}  // namespace engine
