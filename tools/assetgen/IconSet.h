#pragma once
// One icon set in the iconify JSON form ({"prefix", "icons": {name: {"body", ...}}, "aliases",
// default "width"/"height"}), loaded whole. Read-only after load, so any thread may ask it.
#include <memory>
#include <optional>
#include <string>

namespace assetgen {

class IconSet {
 public:
  IconSet();
  ~IconSet();
  IconSet(const IconSet&) = delete;
  IconSet& operator=(const IconSet&) = delete;

  // Parses the file; false with one log line naming it.
  bool load(const std::string& path);
  const std::string& prefix() const { return prefix_; }

  // A standalone SVG document of the icon (aliases resolved, flips and quarter turns applied),
  // its viewBox the icon's box; nullopt when the set has no such name.
  std::optional<std::string> svg(const std::string& name) const;
  // The same icon's inner markup and box, for composing several icons into one document.
  struct Body {
    std::string markup;  // SVG elements, already transformed
    double left = 0, top = 0, width = 0, height = 0;
  };
  std::optional<Body> body(const std::string& name) const;

 private:
  struct Data;
  std::unique_ptr<Data> data_;
  std::string prefix_;
};

}  // namespace assetgen
