#pragma once
// The picture table (assets/catalogue.tsv) joined with the art map
// (assets/pictures/art-sources.tsv). Read once on the main thread, then read-only.
#include <map>
#include <string>
#include <vector>

namespace assetgen {

struct Picture {
  int value = 0;
  std::string word;        // "Airplane"
  std::string folder;      // "item_air"
  std::string background;  // asset path under medium/
  std::string picture;     // asset path under medium/
  std::string sound;
  int dots = 0;
  std::string art;         // "fluent-emoji-flat:airplane", "draw", "same:Whale", composition
};

class Catalogue {
 public:
  // Both files are tab-separated with a header line; "#" lines are comments. The one C++ reader
  // of the two files. False with one log line naming the file and line on a malformed row.
  bool load(const std::string& catalogueTsv, const std::string& artSourcesTsv);

  // The pictures of their own, in value order; a row that builds another picture is left out.
  const std::vector<Picture>& pictures() const { return pictures_; }
  const Picture* find(const std::string& word) const;
  // Theme folder -> background asset path, in folder order.
  std::map<std::string, std::string> backgrounds() const;

 private:
  std::vector<Picture> pictures_;
};

}  // namespace assetgen
