#pragma once
// Decides every file of the asset tree and how to make it: finished pictures from icon sets,
// drawings or placeholders; backgrounds and interface images from the artists' SVGs or
// placeholders; the bitmap font; the string tables. Built on the main thread; the jobs it
// returns run on workers.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/assetgen/Catalogue.h"
#include "tools/assetgen/DotsFile.h"
#include "tools/assetgen/IconSet.h"
#include "tools/assetgen/JobRunner.h"

namespace assetgen {

struct PlanInputs {
  std::string sourceRoot;  // the repository
  std::string identity;    // changes whenever the generator's behaviour may change
};

class AssetPlan {
 public:
  // Margin left around a fitted picture, in pixels.
  static constexpr int kPictureMargin = 16;
  // The interface images the game names, without ".png".
  static const std::vector<std::string>& interfaceNames();

  explicit AssetPlan(PlanInputs inputs);
  ~AssetPlan();

  // Reads the catalogue, the art map, the fixed dot lists and the pinned icon sets; false with
  // a log line when one of them is missing or unusable.
  bool load();
  const Catalogue& catalogue() const { return catalogue_; }
  const DotLists& fixedDots() const { return fixedDots_; }

  // The SVG a picture is made from and whether it is a placeholder; `exact` tells whether it is
  // drawn as is onto its 800 x 480 box (fixed dots) instead of trimmed and fitted.
  struct PictureSource {
    std::string svg;
    bool placeholder = false;
    bool exact = false;
  };
  PictureSource pictureSource(const Picture& picture) const;

  std::vector<AssetJob> jobs() const;

 private:
  std::string iconSvg(const std::string& source, bool& ok) const;
  PlanInputs inputs_;
  Catalogue catalogue_;
  DotLists fixedDots_;
  std::map<std::string, std::unique_ptr<IconSet>> iconSets_;
};

}  // namespace assetgen
