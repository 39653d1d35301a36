/*
 * Joins two tab-separated tables into one list of pictures, failing when a word in one has no
 * partner in the other. readTable turns each file into rows keyed by column name, so columns may
 * stand in any order; load then pairs catalogue rows with art rows by word, using up the art rows
 * as it goes. find and backgrounds search the list that load filled, so they have nothing to give
 * before it.
 */
#include "tools/assetgen/Catalogue.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include "tools/assetgen/Log.h"

namespace assetgen {

namespace {

std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) fields.push_back(field);
  // getline yields nothing after a final tab, so the empty last column is added here: "a", tab,
  // "b", tab gives three fields, not two.
  if (!line.empty() && line.back() == '\t') fields.emplace_back();
  return fields;
}

// Rows of a table with a header line, as maps from column name to text.
bool readTable(const std::string& path, std::vector<std::map<std::string, std::string>>& rows) {
  std::ifstream in(path);
  if (!in) {
    ASSETGEN_LOGE("catalogue", "cannot open %s", path.c_str());
    return false;
  }
  std::vector<std::string> header;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // A CR kept from a CRLF ending would become part of the last column's name or value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields = splitTabs(line);
    if (header.empty()) {
      header = fields;
      continue;
    }
    if (fields.size() > header.size()) {
      ASSETGEN_LOGE("catalogue", "%s:%d has %zu fields, header has %zu", path.c_str(), number,
                    fields.size(), header.size());
      return false;
    }
    std::map<std::string, std::string> row;
    // A short row is padded with empty text, so trailing empty columns may be left off.
    for (size_t i = 0; i < header.size(); ++i) row[header[i]] = i < fields.size() ? fields[i] : "";
    rows.push_back(std::move(row));
  }
  return true;
}

// Accepts only text that is a number from end to end: "12" passes, while "", "12a", " 12" and a
// value too large for int fail.
bool parseInt(const std::string& text, int& out) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool Catalogue::load(const std::string& catalogueTsv, const std::string& artSourcesTsv) {
  // After a false return the list may hold the rows read before the bad one, so use it only after
  // true.
  pictures_.clear();
  std::vector<std::map<std::string, std::string>> rows, art;
  if (!readTable(catalogueTsv, rows) || !readTable(artSourcesTsv, art)) return false;
  std::map<std::string, std::string> artOf;
  // The "picture" column here holds the word, not an asset path, since the lookup below is by
  // p.word. The later of two rows for one word wins.
  for (auto& row : art) artOf[row["picture"]] = row["source"];
  for (auto& row : rows) {
    // A value that builds another picture has no art of its own to make.
    if (!row["builds"].empty()) continue;
    Picture p;
    if (!parseInt(row["value"], p.value) || !parseInt(row["dots"], p.dots)) {
      ASSETGEN_LOGE("catalogue", "%s: bad value or dots for '%s'", catalogueTsv.c_str(),
                    row["word"].c_str());
      return false;
    }
    p.word = row["word"];
    p.folder = row["folder"];
    p.background = row["background"];
    p.picture = row["picture"];
    p.sound = row["sound"];
    if (p.word.empty() || p.picture.empty() || p.background.empty()) {
      ASSETGEN_LOGE("catalogue", "%s: '%s' has no word, picture or background", catalogueTsv.c_str(),
                    row["word"].c_str());
      return false;
    }
    auto found = artOf.find(p.word);
    if (found == artOf.end()) {
      ASSETGEN_LOGE("catalogue", "%s has no row for %s", artSourcesTsv.c_str(), p.word.c_str());
      return false;
    }
    p.art = found->second;
    // Leaves only unmatched rows for the check after the loop, and makes a second catalogue row
    // with the same word fail.
    artOf.erase(found);
    pictures_.push_back(std::move(p));
  }
  // A row left over names a picture that the catalogue does not have (a misspelt word).
  if (!artOf.empty()) {
    ASSETGEN_LOGE("catalogue", "%s names %s, which is not a picture of %s", artSourcesTsv.c_str(),
                  artOf.begin()->first.c_str(), catalogueTsv.c_str());
    return false;
  }
  if (pictures_.empty()) {
    ASSETGEN_LOGE("catalogue", "no pictures in %s", catalogueTsv.c_str());
    return false;
  }
  return true;
}

// The pointer aims into pictures_, so another load() invalidates it; null when no picture has the
// word.
const Picture* Catalogue::find(const std::string& word) const {
  for (const Picture& p : pictures_)
    if (p.word == word) return &p;
  return nullptr;
}

std::map<std::string, std::string> Catalogue::backgrounds() const {
  std::map<std::string, std::string> out;
  // Pictures that share a folder overwrite each other's entry, so the last one's background is
  // kept.
  for (const Picture& p : pictures_) out[p.folder] = p.background;
  return out;
}

}  // namespace assetgen
