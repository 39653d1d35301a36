#include "tools/assetgen/Log.h"

#include <cstdarg>
#include <string>

namespace assetgen {

void logLine(const char* level, const char* tag, const char* format, ...) {
  char message[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  // Built whole and written once, so lines from worker threads never interleave.
  std::string line = std::string(level) + " [assetgen:" + tag + "] " + message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace assetgen
