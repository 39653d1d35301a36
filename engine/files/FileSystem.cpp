#include "engine/files/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

// Reads into any contiguous byte container. The size comes from the open file itself, so the
// file checked is the file read; a file that holds more than its size said (one still being
// written, or one of the kernel's) is refused rather than read past it.
template <typename Container>
bool readWhole(const std::string& path, size_t maxBytes, const char* kind, Container& out) {
  // Without blocking, so that a pipe named like an asset is refused below instead of waiting for
  // a writer; reads of a regular file are unaffected.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    ENGINE_LOGE(kTag, "%s: cannot read: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ENGINE_LOGE(kTag, "%s: cannot read: not a regular file", path.c_str());
    return false;
  }
  const auto size = static_cast<uintmax_t>(info.st_size);
  if (size > maxBytes) {
    ENGINE_LOGE(kTag, "%s: %ju bytes, over the limit of %zu for a %s", path.c_str(), size, maxBytes, kind);
    return false;
  }
  out.resize(static_cast<size_t>(size));
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t got = ::read(fd, reinterpret_cast<char*>(out.data()) + done, out.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ENGINE_LOGE(kTag, "%s: cannot read: %s", path.c_str(), got < 0 ? std::strerror(errno) : "shorter than its size");
      return false;
    }
    done += static_cast<size_t>(got);
  }
  char more = 0;
  ssize_t extra = 0;
  do {
    extra = ::read(fd, &more, 1);
  } while (extra < 0 && errno == EINTR);
  if (extra != 0) {
    ENGINE_LOGE(kTag, "%s: cannot read: it holds more than its size of %ju bytes", path.c_str(), size);
    return false;
  }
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

std::optional<std::string> FileSystem::readText(const std::string& name, size_t maxBytes, const char* kind) const {
  const std::string path = fullPath(name);
  if (path.empty()) {
    ENGINE_LOGE(kTag, "%s: not found", name.c_str());
    return std::nullopt;
  }
  std::string text;
  if (!readWhole(path, maxBytes, kind, text)) return std::nullopt;
  return text;
}

std::optional<std::vector<uint8_t>> FileSystem::readBytes(const std::string& name, size_t maxBytes,
                                                          const char* kind) const {
  const std::string path = fullPath(name);
  if (path.empty()) {
    ENGINE_LOGE(kTag, "%s: not found", name.c_str());
    return std::nullopt;
  }
  return readFile(path, maxBytes, kind);
}

std::optional<std::vector<uint8_t>> FileSystem::readFile(const std::string& path, size_t maxBytes, const char* kind) {
  std::vector<uint8_t> bytes;
  if (!readWhole(path, maxBytes, kind, bytes)) return std::nullopt;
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
