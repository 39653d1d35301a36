#include "engine/files/FileSystem.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/base/Log.h"

namespace engine {
namespace {

constexpr const char* kTag = "files";

bool isAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// Regular files only: a directory of the same name must not shadow a later search path.
bool isFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// Made absolute, so that a full path handed back by fullPath names the same file when it is
// looked up again (a relative one would be taken as relative to the root a second time).
std::string absolutePath(const std::string& path) {
  if (path.empty() || isAbsolute(path)) return path;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

// Reads into any contiguous byte container; the size is taken first so the buffer is
// allocated once.
template <typename Container>
bool readWhole(const std::string& path, Container& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) return false;
  in.seekg(0, std::ios::beg);
  out.resize(static_cast<size_t>(size));
  if (size > 0 && !in.read(reinterpret_cast<char*>(out.data()), size)) return false;
  return true;
}

}  // namespace

void FileSystem::setAssetRoot(const std::string& dir) { assetRoot_ = absolutePath(dir); }

void FileSystem::addSearchPath(const std::string& path) { searchPaths_.push_back(path); }

std::string FileSystem::fullPath(const std::string& name) const {
  if (name.empty()) return {};
  if (isAbsolute(name)) return isFile(name) ? name : std::string();
  const std::string inRoot = joinPath(assetRoot_, name);
  if (isFile(inRoot)) return inRoot;
  for (const std::string& searchPath : searchPaths_) {
    const std::string dir = isAbsolute(searchPath) ? searchPath : joinPath(assetRoot_, searchPath);
    std::string candidate = joinPath(dir, name);
    if (isFile(candidate)) return candidate;
  }
  return {};
}

std::string FileSystem::assetName(const std::string& path) const {
  if (assetRoot_.empty()) return path;
  std::string root = assetRoot_;
  if (root.back() != '/') root += '/';
  if (path.compare(0, root.size(), root) == 0) return path.substr(root.size());
  return path;
}

std::optional<std::string> FileSystem::readText(const std::string& name) const {
  const std::string path = fullPath(name);
  if (path.empty()) {
    ENGINE_LOGE(kTag, "%s: not found", name.c_str());
    return std::nullopt;
  }
  std::string text;
  if (!readWhole(path, text)) {
    ENGINE_LOGE(kTag, "%s: cannot read", path.c_str());
    return std::nullopt;
  }
  return text;
}

std::optional<std::vector<uint8_t>> FileSystem::readBytes(const std::string& name) const {
  const std::string path = fullPath(name);
  if (path.empty()) {
    ENGINE_LOGE(kTag, "%s: not found", name.c_str());
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  if (!readWhole(path, bytes)) {
    ENGINE_LOGE(kTag, "%s: cannot read", path.c_str());
    return std::nullopt;
  }
  return bytes;
}

void FileSystem::setWritableDir(const std::string& dir) {
  writableDir_ = absolutePath(dir);
  if (!writableDir_.empty() && writableDir_.back() != '/') writableDir_ += '/';
}

std::string FileSystem::writableDir() const {
  const std::string dir = writableDir_.empty() ? defaultWritableDir(appName_) : writableDir_;
  // Created on use rather than when set, so setting a directory never touches the disk. A
  // directory that cannot be made is reported by what then fails to write in it.
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  return dir;
}

std::string FileSystem::defaultWritableDir(const std::string& appName) {
  const std::string leaf = appName + "/";
  const char* xdg = getenv("XDG_DATA_HOME");
  if (xdg && isAbsolute(xdg)) return joinPath(xdg, leaf);
  const char* home = getenv("HOME");
  if (home && *home) return joinPath(home, ".local/share/" + leaf);
  return "/tmp/" + leaf;
}

}  // namespace engine
