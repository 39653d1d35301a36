#pragma once
// The committed dot lists: {"Word": [[x, y], ...], ...}, one picture a line, in the order given.
// Main thread.
#include <string>
#include <utility>
#include <vector>

#include "tools/assetgen/DotGrid.h"

namespace assetgen {

using DotLists = std::vector<std::pair<std::string, std::vector<GridPoint>>>;

class DotsFile {
 public:
  // False with one log line naming the file when it is missing or not of this form.
  static bool load(const std::string& path, DotLists& out);
  // The text `save` writes: stable, so unchanged dots give an unchanged file.
  static std::string format(const DotLists& lists);
  static bool save(const std::string& path, const DotLists& lists);
  static const std::vector<GridPoint>* find(const DotLists& lists, const std::string& word);
};

}  // namespace assetgen
