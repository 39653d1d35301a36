#include "engine/base/Log.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>

namespace engine {
namespace {

constexpr size_t kJournalLimit = 2000;

struct LogState {
  std::mutex mutex;
  std::deque<LogRecord> journal;
  int errors = 0;
  bool echo = true;
#ifdef ENGINE_RELEASE_LOG
  LogPriority minimum = LogPriority::Info;
#else
  LogPriority minimum = LogPriority::Debug;
#endif
  double time = 0;
};

LogState& state() {
  static LogState s;  // never destroyed before late loggers: function-local static
  return s;
}

}  // namespace

const char* logPriorityLetter(LogPriority priority) {
  switch (priority) {
    case LogPriority::Verbose: return "V";
    case LogPriority::Debug: return "D";
    case LogPriority::Info: return "I";
    case LogPriority::Warn: return "W";
    case LogPriority::Error: return "E";
    case LogPriority::Fatal: return "F";
  }
  return "?";
}

namespace {
thread_local int silenced = 0;
}

LogSilence::LogSilence() { ++silenced; }
LogSilence::~LogSilence() { --silenced; }

void logWriteV(LogPriority priority, const char* tag, const char* format, va_list args) {
  if (silenced) return;
  LogState& s = state();
  char buffer[1024];
  vsnprintf(buffer, sizeof buffer, format, args);
  std::lock_guard<std::mutex> lock(s.mutex);
  if (priority < s.minimum) return;
  if (s.echo) fprintf(stderr, "%s/%s: %s\n", logPriorityLetter(priority), tag ? tag : "", buffer);
  if (priority >= LogPriority::Error) ++s.errors;
  s.journal.push_back(LogRecord{s.time, priority, tag ? tag : "", buffer});
  if (s.journal.size() > kJournalLimit) s.journal.pop_front();
}

void logWrite(LogPriority priority, const char* tag, const char* format, ...) {
  va_list args;
  va_start(args, format);
  logWriteV(priority, tag, format, args);
  va_end(args);
}

void logSetMinimumPriority(LogPriority priority) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().minimum = priority;
}

void logSetEchoToStderr(bool echo) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().echo = echo;
}

void logSetTime(double seconds) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().time = seconds;
}

std::vector<LogRecord> logJournal() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return {state().journal.begin(), state().journal.end()};
}

void logClearJournal() {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().journal.clear();
  state().errors = 0;
}

int logErrorCount() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().errors;
}

void assertFailed(const char* file, const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  logWriteV(LogPriority::Error, "assert", format, args);
  va_end(args);
  logWrite(LogPriority::Error, "assert", "%s %s:%d", file, function, line);
}

}  // namespace engine
