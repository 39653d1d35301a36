// The desktop host: plays the role of the Android activity for the game library.
#include <malloc.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "desktop/Host.h"
#include "desktop/OptionParser.h"
#include "desktop/StopSignals.h"
#include "engine/base/Log.h"
#include "host/GameStart.h"

namespace {

// The directory of the running executable, so the game library and assets are found beside
// it wherever the program was started from.
std::string executableDir() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  std::string full(path, static_cast<size_t>(length));
  const size_t slash = full.rfind('/');
  return slash == std::string::npos ? "." : full.substr(0, slash);
}

}  // namespace

// fontconfig keeps blocks of its own configuration parsing unreachable (inside libfontconfig,
// not in our calls), and so does the session bus connection SDL opens on a real display; the
// leak checker of the sanitizer build is told to ignore them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }

int main(int argc, char** argv) {
  // Pictures are the big allocations, decoded on a worker and freed on the main thread. Left to
  // itself the allocator raises its threshold for mapping blocks of their own after the first
  // one is freed, and then keeps every later picture's memory in its heaps after it is freed;
  // a fixed threshold gives each freed picture back at once.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  desktop::StopSignals::install();
  const std::vector<std::string> args(argv + 1, argv + argc);
  desktop::Options options;
  std::string error;
  if (!desktop::OptionParser::parse(args, options, error)) {
    ENGINE_LOGE("host", "%s", error.c_str());
    return desktop::Host::kBadInput;
  }
  if (options.help) {
    fputs(desktop::OptionParser::usage().c_str(), stdout);
    return desktop::Host::kOk;
  }
  if (options.version) {
    const engine::AppIdentity identity = host::identity();
    printf("%s %s\n", identity.name.c_str(), identity.version.c_str());
    return desktop::Host::kOk;
  }
  int status = desktop::Host::kFailed;
  {
    desktop::Host host(std::move(options), executableDir());
    status = host.run();
  }
  desktop::StopSignals::reraise();
  return status;
}
