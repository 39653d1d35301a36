/*
 * Formats a line on the calling thread, then, under the current log's mutex, filters it by
 * priority, echoes it, counts it if it is an error and journals it. The current log is an atomic
 * pointer, where null selects a process-wide state. Each LogContext installs its own state there
 * and its destructor puts the previous pointer back, so nested contexts must end in reverse order
 * of creation.
 */
#include "engine/base/Log.h"

#include "engine/base/BoundedJournal.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>
#include <utility>

namespace engine {

namespace {

// The journal's limits: its lines (each at most 1 KiB, as written) and its bytes, which a run
// that logs long lines reaches first.
constexpr size_t kJournalLimit = 2000;
// A 64-byte tag and a 1023-byte message cost 1151 bytes with the entry overhead, so 911 such
// records fit.
constexpr size_t kJournalBytes = size_t{1} << 20;
constexpr size_t kMaxTagBytes = 64;

}  // namespace

struct LogContext::State {
  std::mutex mutex;
  BoundedJournal<LogRecord> journal{kJournalLimit, kJournalBytes};
  int errors = 0;
  bool echo = true;
#ifdef ENGINE_RELEASE_LOG
  LogPriority minimum = LogPriority::Info;
#else
  LogPriority minimum = LogPriority::Debug;
#endif
  double time = 0;
};

namespace {

// The process's own log, current while no engine exists: a tool, the host before and after its
// run, the tests of the lower layers.
LogContext::State& processLog() {
  static LogContext::State s;  // never destroyed before late loggers: function-local static
  return s;
}

// Read by any thread that logs; changed only on the main thread while no other one logs.
std::atomic<LogContext::State*> currentLog{nullptr};

// The acquire load pairs with the release store in LogContext, so a thread that sees the new
// pointer also sees the state filled in behind it.
LogContext::State& state() {
  LogContext::State* current = currentLog.load(std::memory_order_acquire);
  return current ? *current : processLog();
}

}  // namespace

LogContext::LogContext() : state_(std::make_unique<State>()), previous_(currentLog.load(std::memory_order_acquire)) {
  State& before = previous_ ? *previous_ : processLog();
  {
    std::lock_guard<std::mutex> lock(before.mutex);
    state_->echo = before.echo;
    state_->minimum = before.minimum;
    // The new journal is still empty, so the swap moves the lines over and leaves the earlier log
    // with none. Its error count moves along with them.
    std::swap(state_->journal, before.journal);
    state_->errors = std::exchange(before.errors, 0);
  }
  currentLog.store(state_.get(), std::memory_order_release);
}

// The body runs before state_ is destroyed, so the pointer has left this state by the time it is
// freed.
LogContext::~LogContext() { currentLog.store(previous_, std::memory_order_release); }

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
// A count rather than a flag, so that an inner LogSilence ending does not lift the outer one.
thread_local int silenced = 0;
}

LogSilence::LogSilence() { ++silenced; }
LogSilence::~LogSilence() { --silenced; }

void logWriteV(LogPriority priority, const char* tag, const char* format, va_list args) {
  if (silenced) return;
  LogContext::State& s = state();
  char buffer[1024];
  // Cuts the message to 1023 bytes plus the NUL, and runs before the lock so that formatting holds
  // up no other thread.
  vsnprintf(buffer, sizeof buffer, format, args);
  std::lock_guard<std::mutex> lock(s.mutex);
  if (priority < s.minimum) return;
  if (s.echo) fprintf(stderr, "%s/%s: %s\n", logPriorityLetter(priority), tag ? tag : "", buffer);
  if (priority >= LogPriority::Error) ++s.errors;
  LogRecord record{s.time, priority, clippedForJournal(tag ? tag : "", kMaxTagBytes), buffer};
  // Measured before the move below, which may empty the strings.
  const size_t bytes = record.tag.size() + record.message.size();
  s.journal.push(std::move(record), bytes);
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
  const auto& entries = state().journal.entries();
  return {entries.begin(), entries.end()};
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
  // The message and the location are separate records, so a failed check normally adds two to the
  // error count.
  logWriteV(LogPriority::Error, "assert", format, args);
  va_end(args);
  logWrite(LogPriority::Error, "assert", "%s %s:%d", file, function, line);
}

}  // namespace engine
