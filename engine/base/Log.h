#pragma once
// The engine's log: Android-style priorities and tags, written to standard error
// ("D/tag: message") and kept in a bounded in-memory journal for the headless state dump.
// Main thread only, like the rest of the engine, except logWrite, which may be called from
// any thread (the HTTP worker logs through it).
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

enum class LogPriority : int { Verbose = 2, Debug = 3, Info = 4, Warn = 5, Error = 6, Fatal = 7 };

struct LogRecord {
  double time;  // frame time in seconds when written
  LogPriority priority;
  std::string tag;
  std::string message;
};

// Writes one line. Thread-safe.
void logWrite(LogPriority priority, const char* tag, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void logWriteV(LogPriority priority, const char* tag, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

// While one lives, lines written on its thread are dropped: work done ahead of time on a worker
// that the main thread repeats, with its log lines, if it failed.
class LogSilence {
 public:
  LogSilence();
  ~LogSilence();
  LogSilence(const LogSilence&) = delete;
  LogSilence& operator=(const LogSilence&) = delete;
};

// One log: its settings (the minimum priority, the echo to standard error), the frame time its
// records are stamped with, its journal and its count of errors. The process has one of its
// own; each Engine owns another and makes it the current log while it exists, so no two runs
// share lines or settings. Lines go to the current log, and the functions below act on it.
class LogContext {
 public:
  // Becomes the current log. It starts with the settings of the log that was current and takes
  // over the lines that one holds, so a run's journal begins with what its host wrote while
  // setting it up. Main thread, while no other thread logs.
  LogContext();
  // The log that was current before is current again, with the settings it had. Every thread
  // that logs into this one must have ended.
  ~LogContext();
  LogContext(const LogContext&) = delete;
  LogContext& operator=(const LogContext&) = delete;

  struct State;  // in Log.cpp

 private:
  std::unique_ptr<State> state_;
  State* previous_;  // null: the process's own
};

// Lines below this priority are dropped (default Debug; Release builds default to Info).
void logSetMinimumPriority(LogPriority priority);
// When false, nothing goes to standard error (tests that expect errors use this); the journal still records.
void logSetEchoToStderr(bool echo);
// The frame time that records are stamped with; the frame loop sets it.
void logSetTime(double seconds);

// The journal: every record since start or the last clear, at most the last 2000 and the last
// MiB of them (a line is at most 1 KiB).
std::vector<LogRecord> logJournal();
void logClearJournal();
// Number of records at Error priority or above since start or the last clear.
int logErrorCount();

const char* logPriorityLetter(LogPriority priority);

}  // namespace engine

#define ENGINE_LOGD(tag, ...) ::engine::logWrite(::engine::LogPriority::Debug, tag, __VA_ARGS__)
#define ENGINE_LOGI(tag, ...) ::engine::logWrite(::engine::LogPriority::Info, tag, __VA_ARGS__)
#define ENGINE_LOGW(tag, ...) ::engine::logWrite(::engine::LogPriority::Warn, tag, __VA_ARGS__)
#define ENGINE_LOGE(tag, ...) ::engine::logWrite(::engine::LogPriority::Error, tag, __VA_ARGS__)

// A non-fatal assertion: when cond is false, logs the message (printf-style) at Error priority
// under the tag "assert", then a line "<file> <function>:<line>", and evaluates to false so the
// caller can return without doing its work:  if (!ENGINE_CHECK(ok, "bad value %d", v)) return;
#define ENGINE_CHECK(cond, ...) \
  ((cond) ? true : (::engine::assertFailed(__FILE__, __func__, __LINE__, __VA_ARGS__), false))

namespace engine {
void assertFailed(const char* file, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
}
