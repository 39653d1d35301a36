/*
 * Turns ordered dot lists into JSON text and back. `load` parses a whole file into pairs of name
 * and points, checking the shape of each value before reading it. `save` writes the text `format`
 * produces, with coordinates rounded to tenths. No state is kept between calls.
 */
#include "tools/assetgen/DotsFile.h"

#include <rapidjson/document.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/assetgen/Log.h"

namespace assetgen {

bool DotsFile::load(const std::string& path, DotLists& out) {
  // Lists are appended as they are parsed, so after a false return `out` can still hold those
  // before the bad entry.
  out.clear();
  std::ifstream in(path);
  if (!in) {
    ASSETGEN_LOGE("dots", "cannot open %s", path.c_str());
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  rapidjson::Document json;
  json.Parse(text.str().c_str());
  if (json.HasParseError() || !json.IsObject()) {
    ASSETGEN_LOGE("dots", "%s is not a JSON object", path.c_str());
    return false;
  }
  for (auto& member : json.GetObject()) {
    std::vector<GridPoint> dots;
    if (!member.value.IsArray()) {
      ASSETGEN_LOGE("dots", "%s: '%s' is not a list", path.c_str(), member.name.GetString());
      return false;
    }
    for (auto& pair : member.value.GetArray()) {
      if (!pair.IsArray() || pair.Size() != 2 || !pair[0].IsNumber() || !pair[1].IsNumber()) {
        ASSETGEN_LOGE("dots", "%s: '%s' holds something other than [x, y]", path.c_str(),
                      member.name.GetString());
        return false;
      }
      dots.push_back({pair[0].GetDouble(), pair[1].GetDouble()});
    }
    out.emplace_back(member.name.GetString(), std::move(dots));
  }
  return true;
}

namespace {

// Rounds before choosing the form, so whole values lose their decimal: 7.96 becomes 80 tenths and
// prints "8", 12.34 becomes 123 and prints "12.3".
std::string tenths(double v) {
  long t = std::lround(v * 10.0);
  char text[32];
  if (t % 10 == 0)
    std::snprintf(text, sizeof text, "%ld", t / 10);
  else
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(t) / 10.0);
  return text;
}

}  // namespace

std::string DotsFile::format(const DotLists& lists) {
  std::string out = "{\n";
  for (size_t i = 0; i < lists.size(); ++i) {
    out += "  \"" + lists[i].first + "\": [";
    const auto& dots = lists[i].second;
    for (size_t j = 0; j < dots.size(); ++j)
      out += (j ? ", [" : "[") + tenths(dots[j].x) + ", " + tenths(dots[j].y) + "]";
    out += i + 1 < lists.size() ? "],\n" : "]\n";
  }
  return out + "}\n";
}

bool DotsFile::save(const std::string& path, const DotLists& lists) {
  // The text goes to a neighbouring file first, so a failed write leaves the file at `path` as it
  // was.
  std::string temporary = path + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary);
    file << format(lists);
    if (!file) {
      ASSETGEN_LOGE("dots", "cannot write %s", path.c_str());
      return false;
    }
  }
  std::error_code error;
  // The inner block has closed the stream by now, so its buffer is flushed before the file takes
  // its final name.
  std::filesystem::rename(temporary, path, error);
  if (error) {
    ASSETGEN_LOGE("dots", "cannot rename into %s", path.c_str());
    return false;
  }
  return true;
}

// The pointer leads into `lists` and lasts only while that vector is unchanged; the first of
// duplicate names wins, and null means no match.
const std::vector<GridPoint>* DotsFile::find(const DotLists& lists, const std::string& word) {
  for (const auto& entry : lists)
    if (entry.first == word) return &entry.second;
  return nullptr;
}

}  // namespace assetgen
