#pragma once
// One-line diagnostics of the generator on stderr, each with a module tag: "[assetgen:svg] ...".
// Safe from any thread (one write per line).
#include <cstdio>

#define ASSETGEN_LOGE(tag, ...) ::assetgen::logLine("E", tag, __VA_ARGS__)
#define ASSETGEN_LOGI(tag, ...) ::assetgen::logLine("I", tag, __VA_ARGS__)

namespace assetgen {

[[gnu::format(printf, 3, 4)]] void logLine(const char* level, const char* tag, const char* format, ...);

}  // namespace assetgen
