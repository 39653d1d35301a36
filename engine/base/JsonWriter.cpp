/*
 * Forwards each call to a RapidJSON writer that appends to a memory buffer, both kept behind a
 * pointer so that users of the class need not include the library.
 */
#include "engine/base/JsonWriter.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace engine {

struct JsonWriter::Impl {
  rapidjson::StringBuffer buffer;
  // Declared after the buffer because it is built from it: members are constructed in this order
  // and destroyed in reverse.
  rapidjson::Writer<rapidjson::StringBuffer> writer{buffer};
};

JsonWriter::JsonWriter() : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
JsonWriter::~JsonWriter() = default;

bool JsonWriter::StartObject() { return impl_->writer.StartObject(); }
bool JsonWriter::EndObject() { return impl_->writer.EndObject(); }
bool JsonWriter::StartArray() { return impl_->writer.StartArray(); }
bool JsonWriter::EndArray() { return impl_->writer.EndArray(); }
bool JsonWriter::Key(const char* text) { return impl_->writer.Key(text); }
bool JsonWriter::Key(const char* text, size_t length) {
  return impl_->writer.Key(text, static_cast<rapidjson::SizeType>(length));
}
bool JsonWriter::String(const char* text) { return impl_->writer.String(text); }
bool JsonWriter::String(const char* text, size_t length) {
  return impl_->writer.String(text, static_cast<rapidjson::SizeType>(length));
}
bool JsonWriter::Null() { return impl_->writer.Null(); }
bool JsonWriter::Bool(bool value) { return impl_->writer.Bool(value); }
bool JsonWriter::Int(int value) { return impl_->writer.Int(value); }
bool JsonWriter::Uint(unsigned value) { return impl_->writer.Uint(value); }
bool JsonWriter::Int64(int64_t value) { return impl_->writer.Int64(value); }
bool JsonWriter::Double(double value) { return impl_->writer.Double(value); }

// GetString puts the NUL behind the text, and GetSize does not count it. The view points into the
// buffer, so a later write may invalidate it.
std::string_view JsonWriter::text() const { return {impl_->buffer.GetString(), impl_->buffer.GetSize()}; }

}  // namespace engine
