#pragma once
// One review image: every picture over its background, with its dots, numbers and name, in a
// grid. Main thread.
#include <string>
#include <vector>

#include "tools/assetgen/Catalogue.h"
#include "tools/assetgen/DotsFile.h"

namespace assetgen {

class ContactSheet {
 public:
  // `assetRoot` is the generated tree; `only`, when not empty, limits the sheet to those words.
  // False with one log line when the sheet cannot be written.
  static bool make(const Catalogue& catalogue, const DotLists& dots, const std::string& assetRoot,
                   const std::vector<std::string>& only, const std::string& outPng,
                   int columns = 8);
};

}  // namespace assetgen
