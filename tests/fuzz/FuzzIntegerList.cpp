// Any text and delimiter: one value per field the way a line reader splits, never a crash.
// The first byte is the delimiter, the rest the text (the stored deck is read this way).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char delimiter = static_cast<char>(data[0]);
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<int> values = Utils::getArrayFromString(text, delimiter);
  // Fields: one per delimiter, plus a last one unless the text is empty or ends in a delimiter.
  size_t fields = 0;
  for (char c : text) fields += c == delimiter;
  if (!text.empty() && text.back() != delimiter) ++fields;
  if (values.size() != fields) abort();
  return 0;
}
