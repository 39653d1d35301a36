/*
 * Looks icons up in a parsed JSON set and returns them as SVG markup. `load` fills the document
 * that `body` reads; `body` follows aliases to a real icon, gathers flips and turns on the way and
 * folds them into one transform and an adjusted box. `svg` only wraps that result in a standalone
 * document.
 */
#include "tools/assetgen/IconSet.h"

#include <rapidjson/document.h>

#include <fstream>
#include <sstream>

#include "tools/assetgen/Log.h"

namespace assetgen {

struct IconSet::Data {
  rapidjson::Document json;
};

IconSet::IconSet() : data_(std::make_unique<Data>()) {}
// Defined here because the `unique_ptr` needs the complete `Data` to destroy it.
IconSet::~IconSet() = default;

bool IconSet::load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ASSETGEN_LOGE("icons", "cannot open %s", path.c_str());
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string all = text.str();
  data_->json.Parse(all.c_str(), all.size());
  if (data_->json.HasParseError() || !data_->json.IsObject() || !data_->json.HasMember("icons") ||
      !data_->json["icons"].IsObject()) {
    ASSETGEN_LOGE("icons", "not an icon set: %s", path.c_str());
    return false;
  }
  if (data_->json.HasMember("prefix") && data_->json["prefix"].IsString())
    prefix_ = data_->json["prefix"].GetString();
  return true;
}

namespace {

double numberOr(const rapidjson::Value& object, const char* key, double fallback) {
  auto it = object.FindMember(key);
  return it != object.MemberEnd() && it->value.IsNumber() ? it->value.GetDouble() : fallback;
}

bool flagOf(const rapidjson::Value& object, const char* key) {
  auto it = object.FindMember(key);
  return it != object.MemberEnd() && it->value.IsBool() && it->value.GetBool();
}

std::string number(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

}  // namespace

std::optional<IconSet::Body> IconSet::body(const std::string& name) const {
  const rapidjson::Value& root = data_->json;
  // Before a load the document is null, so a lookup finds nothing.
  if (!root.IsObject()) return std::nullopt;
  const rapidjson::Value& icons = root["icons"];
  const rapidjson::Value* aliases =
      root.HasMember("aliases") && root["aliases"].IsObject() ? &root["aliases"] : nullptr;

  // Aliases chain to a parent and may add their own flips and turns; they compose.
  bool hFlip = false, vFlip = false;
  int rotate = 0;
  std::string current = name;
  const rapidjson::Value* icon = nullptr;
  // Eight lookups at most, so aliases that point at each other end in nullopt instead of looping.
  // Icons are tried first and win over an alias of the same name.
  for (int depth = 0; depth < 8 && !icon; ++depth) {
    auto found = icons.FindMember(current.c_str());
    if (found != icons.MemberEnd() && found->value.IsObject()) {
      icon = &found->value;
      break;
    }
    if (!aliases) return std::nullopt;
    auto alias = aliases->FindMember(current.c_str());
    if (alias == aliases->MemberEnd() || !alias->value.IsObject() ||
        !alias->value.HasMember("parent") || !alias->value["parent"].IsString())
      return std::nullopt;
    // Exclusive or makes two flips on the same axis cancel out.
    hFlip ^= flagOf(alias->value, "hFlip");
    vFlip ^= flagOf(alias->value, "vFlip");
    rotate += static_cast<int>(numberOr(alias->value, "rotate", 0));
    current = alias->value["parent"].GetString();
  }
  if (!icon || !icon->HasMember("body") || !(*icon)["body"].IsString()) return std::nullopt;
  hFlip ^= flagOf(*icon, "hFlip");
  vFlip ^= flagOf(*icon, "vFlip");
  rotate += static_cast<int>(numberOr(*icon, "rotate", 0));

  Body out;
  // The icon's own value comes first, then the set's default, then the constant.
  out.left = numberOr(*icon, "left", numberOr(root, "left", 0));
  out.top = numberOr(*icon, "top", numberOr(root, "top", 0));
  out.width = numberOr(*icon, "width", numberOr(root, "width", 16));
  out.height = numberOr(*icon, "height", numberOr(root, "height", 16));
  out.markup = (*icon)["body"].GetString();

  double cx = out.left + out.width / 2, cy = out.top + out.height / 2;
  std::string transform;
  if (hFlip || vFlip) {
    // SVG applies the list from right to left: centre to origin, mirror, then back. In a box 24
    // wide, x = 3 moves to 21.
    transform += "translate(" + number(cx) + " " + number(cy) + ") scale(" + (hFlip ? "-1" : "1") +
                 " " + (vFlip ? "-1" : "1") + ") translate(" + number(-cx) + " " + number(-cy) + ")";
  }
  // Brings the sum of quarter turns into 0 to 3, negatives included: 5 becomes 1 and -1 becomes 3.
  rotate = ((rotate % 4) + 4) % 4;
  if (rotate) {
    // Put in front so the turn is applied after the flips.
    transform = "rotate(" + number(rotate * 90) + " " + number(cx) + " " + number(cy) + ") " + transform;
    // An odd turn swaps the sides around the same centre: a 24 x 16 box at (0, 0) becomes 16 x 24
    // at (4, -4).
    if (rotate % 2) std::swap(out.width, out.height);
    out.left = cx - out.width / 2;
    out.top = cy - out.height / 2;
  }
  if (!transform.empty()) out.markup = "<g transform=\"" + transform + "\">" + out.markup + "</g>";
  return out;
}

std::optional<std::string> IconSet::svg(const std::string& name) const {
  auto icon = body(name);
  if (!icon) return std::nullopt;
  // Size and viewBox use the same numbers, so one icon unit is one SVG pixel; the xlink namespace
  // keeps bodies that use `xlink:href` well formed.
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
         "width=\"" + number(icon->width) + "\" height=\"" + number(icon->height) + "\" viewBox=\"" +
         number(icon->left) + " " + number(icon->top) + " " + number(icon->width) + " " +
         number(icon->height) + "\">" + icon->markup + "</svg>";
}

}  // namespace assetgen
