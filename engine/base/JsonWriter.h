#pragma once
// The writer every state section writes with: RapidJSON's, into a string buffer. A class of its
// own rather than an alias, so headers that only pass it on can declare it without RapidJSON.
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace engine {

class JsonWriter : public rapidjson::Writer<rapidjson::StringBuffer> {
 public:
  using rapidjson::Writer<rapidjson::StringBuffer>::Writer;
};

}  // namespace engine
