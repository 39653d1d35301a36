#pragma once
// Small helpers for writing the state dump with RapidJSON's writer, so every section writes
// numbers the same way: rounded to 1/10000, whole numbers as integers (stable across builds).
#include "engine/base/Hooks.h"

namespace engine {

void writeStateNumber(JsonWriter& writer, double value);
// [x, y] as two numbers.
void writeStatePair(JsonWriter& writer, double x, double y);

}  // namespace engine
