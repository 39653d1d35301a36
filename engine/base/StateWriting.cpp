#include "engine/base/StateWriting.h"

#include <cmath>
#include <cstdint>

namespace engine {

void writeStateNumber(JsonWriter& writer, double value) {
  if (!std::isfinite(value)) {
    // JSON has no infinities; a null says "not a number" without breaking the document.
    writer.Null();
    return;
  }
  double rounded = std::round(value * 10000.0) / 10000.0;
  if (rounded == std::floor(rounded) && std::fabs(rounded) < 9.0e15) {
    writer.Int64(static_cast<int64_t>(rounded));
  } else {
    writer.Double(rounded);
  }
}

void writeStatePair(JsonWriter& writer, double x, double y) {
  writer.StartArray();
  writeStateNumber(writer, x);
  writeStateNumber(writer, y);
  writer.EndArray();
}

}  // namespace engine
