// Any text: the script parser yields events in time order or one error line naming a line.
#include <cstdlib>
#include <string_view>

#include "desktop/Script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<desktop::ScriptEvent> events;
  std::string error;
  if (desktop::Script::parse(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz", events, error)) {
    for (size_t i = 1; i < events.size(); ++i)
      if (events[i].time < events[i - 1].time) abort();
  } else if (error.rfind("fuzz:", 0) != 0 || error.find('\n') != std::string::npos) {
    abort();
  }
  return 0;
}
