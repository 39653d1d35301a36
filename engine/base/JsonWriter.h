#pragma once
// The writer every state section writes with: JSON text into a buffer of its own, with the
// calls of a streaming writer. How it writes is the engine's business; its header shows none.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace engine {

class JsonWriter {
 public:
  JsonWriter();
  ~JsonWriter();
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  // Each returns false when the call does not fit where it is made.
  bool StartObject();
  bool EndObject();
  bool StartArray();
  bool EndArray();
  bool Key(const char* text);
  bool Key(const char* text, size_t length);
  bool String(const char* text);
  bool String(const char* text, size_t length);
  bool Null();
  bool Bool(bool value);
  bool Int(int value);
  bool Uint(unsigned value);
  bool Int64(int64_t value);
  bool Double(double value);

  // The text written so far; its data ends with a NUL, so it can be read as a C string.
  std::string_view text() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
