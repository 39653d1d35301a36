// Any text as a headless script: events in file order with times never decreasing, or one
// error line naming the script and a line, with the events left untouched.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/Script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<desktop::ScriptEvent> events(1);  // a sentinel: a refused script must leave it
  std::string error;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (desktop::Script::parse(text, "fuzz.txt", events, error)) {
    for (size_t i = 0; i < events.size(); ++i) {
      if (!std::isfinite(events[i].time) || events[i].line < 1) abort();
      if (i > 0 && (events[i].time < events[i - 1].time || events[i].line <= events[i - 1].line)) abort();
    }
  } else {
    if (events.size() != 1 || error.rfind("fuzz.txt:", 0) != 0 || error.find('\n') != std::string::npos) abort();
  }
  return 0;
}
