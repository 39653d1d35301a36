#pragma once
// Small helpers for writing the state dump with RapidJSON's writer, so every section writes
// numbers the same way: rounded to 1/10000, whole numbers as integers (stable across builds).
#include <string>
#include <string_view>

#include "engine/base/Hooks.h"
#include "engine/base/JsonWriter.h"

namespace engine {

void writeStateNumber(JsonWriter& writer, double value);
// [x, y] as two numbers.
void writeStatePair(JsonWriter& writer, double x, double y);
// `text` with every byte that does not belong to well-formed UTF-8 replaced by U+FFFD. The
// writer copies strings' bytes as they are; a store value or a log line can hold anything.
std::string validUtf8(std::string_view text);

}  // namespace engine
