#pragma once
// A journal kept for the state dump: the newest entries, at most so many of them and so many
// bytes, so that neither many calls nor long strings (a path or an address made from a string
// table, a log line) make it, or the state file, grow without end. Not thread-safe.
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

namespace engine {

// `text` as a journal keeps it: at most `maxBytes`, cut on a character boundary and marked
// with "..." when longer.
inline std::string clippedForJournal(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  constexpr std::string_view kMark = "...";
  size_t keep = maxBytes > kMark.size() ? maxBytes - kMark.size() : 0;
  // Never split a UTF-8 sequence: back off over continuation bytes.
  while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
  std::string clipped(text.substr(0, keep));
  clipped += kMark;
  return clipped;
}

template <typename Entry>
class BoundedJournal {
 public:
  // What an entry costs beyond its strings, roughly what the dump writes for its fields.
  static constexpr size_t kEntryOverhead = 64;

  BoundedJournal(size_t maxEntries, size_t maxBytes) : maxEntries_(maxEntries), maxBytes_(maxBytes) {}

  // Keeps `entry`, counted as kEntryOverhead plus `stringBytes`, and drops the oldest entries
  // until both limits hold again; the newest is always kept (the caller clips its strings).
  Entry& push(Entry entry, size_t stringBytes) {
    entries_.push_back(std::move(entry));
    costs_.push_back(kEntryOverhead + stringBytes);
    bytes_ += costs_.back();
    while (entries_.size() > 1 && (entries_.size() > maxEntries_ || bytes_ > maxBytes_)) {
      bytes_ -= costs_.front();
      costs_.pop_front();
      entries_.pop_front();
    }
    return entries_.back();
  }
  void clear() {
    entries_.clear();
    costs_.clear();
    bytes_ = 0;
  }

  // Entries may be changed in place as long as their strings keep their lengths.
  std::deque<Entry>& entries() { return entries_; }
  const std::deque<Entry>& entries() const { return entries_; }
  size_t bytes() const { return bytes_; }

 private:
  size_t maxEntries_;
  size_t maxBytes_;
  std::deque<Entry> entries_;
  std::deque<size_t> costs_;
  size_t bytes_ = 0;
};

}  // namespace engine
