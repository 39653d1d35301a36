#pragma once
// The file utilities: where assets are found and where the game may write.
// A name is looked up in the asset root first, then under each search path in the order added
// (a search path is relative to the asset root unless absolute). Main thread only.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class FileSystem {
 public:
  static FileSystem& instance();  // the running engine's

  // A relative directory is made absolute against the working directory, so full paths are
  // always absolute and can be passed back in as names.
  void setAssetRoot(const std::string& dir);
  const std::string& assetRoot() const { return assetRoot_; }
  void addSearchPath(const std::string& path);
  const std::vector<std::string>& searchPaths() const { return searchPaths_; }

  // The full path of the first existing file for `name`; an absolute name is returned as it is
  // when it exists. Empty when nothing matches.
  std::string fullPath(const std::string& name) const;
  // `fullPath` stripped back to the name relative to the asset root ("medium/x.png"), or the
  // path itself when it is not under the root; used for stable names in the state dump.
  std::string assetName(const std::string& fullPath) const;
  bool exists(const std::string& name) const { return !fullPath(name).empty(); }

  // Whole-file reads through fullPath; nullopt (one log line naming the file) when missing,
  // unreadable or over `maxBytes`. Every kind of file has a limit of its own, kept beside the
  // code that reads it: the size is checked before anything is allocated, and no more than
  // `maxBytes` is ever read, so a huge, sparse or growing file costs no memory.
  std::optional<std::string> readText(const std::string& name, size_t maxBytes, const char* kind = "file") const;
  std::optional<std::vector<uint8_t>> readBytes(const std::string& name, size_t maxBytes,
                                                const char* kind = "file") const;
  // The same for a full path, without the lookup; thread-safe (pictures are decoded ahead on a
  // worker). `kind` names what the file was meant to be in the refusal ("picture").
  static std::optional<std::vector<uint8_t>> readFile(const std::string& path, size_t maxBytes, const char* kind);

  // The writable directory, always ending in '/'; created (mkdir -p) each time it is asked
  // for, so a directory removed meanwhile comes back. Unset: defaultWritableDir(appName()).
  void setWritableDir(const std::string& dir);
  std::string writableDir() const;
  // $XDG_DATA_HOME/<appName>/ when that variable holds an absolute path, else
  // ~/.local/share/<appName>/ (the XDG default); ends in '/'.
  static std::string defaultWritableDir(const std::string& appName);
  // The name the game calls itself (the engine sets it from its AppIdentity).
  void setAppName(const std::string& name) { appName_ = name; }
  const std::string& appName() const { return appName_; }

 private:
  std::string assetRoot_;
  std::vector<std::string> searchPaths_;
  std::string writableDir_;
  std::string appName_ = "app";
};

}  // namespace engine
