#pragma once
// The host's command line. parse() takes the arguments after the program name and either fills
// the options or says in one line what is wrong; it touches no file and no environment.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace desktop {

struct Options {
  bool headless = false;
  int width = 1366;  // --size, window (or frame) pixels
  int height = 768;
  bool sizeGiven = false;  // a window may shrink from the default size to fit the screen
  std::optional<std::string> assetsDir;  // unset: the host's default next to the executable
  std::optional<std::string> dataDir;    // unset: the XDG data directory
  std::optional<std::string> locale;     // unset: LC_ALL, LC_MESSAGES, LANG
  std::optional<int64_t> epochSeconds;
  std::string scriptPath;
  std::optional<long> frames;
  std::string statePath;
  std::string screenshotPath;
  bool listPictures = false;
  bool help = false;
  bool version = false;
};

class OptionParser {
 public:
  // Accepts "--name value" and "--name=value". Returns false and sets `error` (one line, no
  // trailing newline) for an unknown option, a missing or malformed value, or a stray argument.
  static bool parse(std::span<const std::string> args, Options& out, std::string& error);
  // Every option, one line each, for --help.
  static std::string usage();
};

}  // namespace desktop
