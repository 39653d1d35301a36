/*
 * Turns the picture catalogue and the art folders into a list of asset jobs, each with its output
 * paths, a key and a function that builds the files under a given root. load() must succeed before
 * jobs(), which reads the catalogue, fixed dots and icon sets it fills. jobs() reads the sources
 * at once, because their content goes into the keys, and leaves rendering to the build functions,
 * which hold copies of what they need and do not refer back to the plan. Art that cannot be found
 * is replaced by a placeholder and the job is marked as such.
 */
#include "tools/assetgen/AssetPlan.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tools/assetgen/FontBaker.h"
#include "tools/assetgen/Log.h"
#include "tools/assetgen/Placeholder.h"
#include "tools/assetgen/SvgRenderer.h"

namespace assetgen {

namespace fs = std::filesystem;

namespace {

// Returns false only when the file cannot be opened, and then leaves out untouched. An empty file
// counts as read.
bool readFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream text;
  text << in.rdbuf();
  out = text.str();
  return true;
}

// Writes beside the target and then renames, so a failed write does not leave a half-written file
// under the final name. An error creating the folder is ignored because opening the temporary file
// then fails and is reported.
bool writeFile(const std::string& path, const std::string& bytes) {
  std::error_code ignored;
  fs::create_directories(fs::path(path).parent_path(), ignored);
  std::string temporary = path + ".tmp";
  {
    // The inner scope closes the stream before the rename, so buffered bytes reach the file first.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) {
      ASSETGEN_LOGE("write", "cannot write %s", path.c_str());
      return false;
    }
  }
  fs::rename(temporary, path, ignored);
  return !ignored;
}

// Empty parts are dropped, so repeated spaces between icon tokens do no harm.
std::vector<std::string> splitOn(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator))
    if (!part.empty()) parts.push_back(part);
  return parts;
}

// "1,,2" gives two numbers, not three, and text that is not a number becomes 0. Callers check the
// count before using the values.
std::vector<double> numbers(const std::string& text) {
  std::vector<double> out;
  for (const std::string& part : splitOn(text, ',')) out.push_back(std::atof(part.c_str()));
  return out;
}

// Stream formatting keeps six significant digits and adds no trailing zeros: 42.666666 becomes
// 42.6667 and 64.0 becomes 64.
std::string num(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

// Gives every id of one icon a prefix, so icons composed into one document keep their own
// gradients and clip paths.
std::string prefixIds(std::string markup, const std::string& prefix) {
  // The search resumes after the inserted text. Since each replacement contains the text it
  // replaces, resuming at the same place would never end.
  auto replaceAll = [&](const std::string& from, const std::string& to) {
    for (size_t at = markup.find(from); at != std::string::npos; at = markup.find(from, at + to.size()))
      markup.replace(at, from.size(), to);
  };
  // Definitions and both kinds of reference must get the same prefix, or a fill would point at a
  // missing gradient. With "p0_", id="a" becomes id="p0_a" and url(#a) becomes url(#p0_a). The
  // href pattern also matches inside xlink:href.
  replaceAll("id=\"", "id=\"" + prefix);
  replaceAll("url(#", "url(#" + prefix);
  replaceAll("href=\"#", "href=\"#" + prefix);
  return markup;
}

}  // namespace

// Images that are produced even when no drawing exists. Each name serves as the path of the
// drawing under assets/interface and of the PNG under medium, so changing a spelling here renames
// the output too.
const std::vector<std::string>& AssetPlan::interfaceNames() {
  static const std::vector<std::string> names = {
      "splash",
      "buttons/right_active",
      "buttons/right_locked",
      "dot_blue",
      "dot_purple",
      "menuItems/menu_dropdown_active",
      "menuItems/menu_dropup_active",
      "menuItems/sound_on",
      "menuItems/sound_off",
      "menuItems/music_on",
      "menuItems/music_off",
      "menuItems/eng",
      "menuItems/ru",
      "parantelGate/locker",
      "appsShelf/close_button",
  };
  return names;
}

AssetPlan::AssetPlan(PlanInputs inputs) : inputs_(std::move(inputs)) {}
AssetPlan::~AssetPlan() = default;

// Stops at the first input that fails, leaving the plan partly filled, so jobs() must not be used
// after false.
bool AssetPlan::load() {
  const std::string& src = inputs_.sourceRoot;
  if (!catalogue_.load(src + "/assets/catalogue.tsv", src + "/assets/pictures/art-sources.tsv"))
    return false;
  if (!DotsFile::load(src + "/assets/pictures/fixed-dots.json", fixedDots_)) return false;
  for (const char* set : {"fluent-emoji-flat", "noto"}) {
    auto icons = std::make_unique<IconSet>();
    std::string path = src + "/tools/art/node_modules/@iconify-json/" + set + "/icons.json";
    // Without the pinned icon sets most pictures would silently become placeholders.
    if (!icons->load(path)) {
      ASSETGEN_LOGE("icons", "icon set %s missing: run ./setup.sh (npm ci in tools/art)", set);
      return false;
    }
    // The map key is the part before the colon in a catalogue entry such as "noto:name".
    iconSets_[set] = std::move(icons);
  }
  return true;
}

// Builds one SVG document from the icons listed in source. A single unknown icon fails the whole
// picture: ok becomes false and the result is empty, as it is for a source with no tokens.
std::string AssetPlan::iconSvg(const std::string& source, bool& ok) const {
  // One or more "set:name[#left,top,width,height][@x,y,size]" separated by spaces: a crop of
  // the icon's box, and its place when several are composed.
  struct Piece {
    IconSet::Body body;
    double x = 0, y = 0, size = 0;
  };
  std::vector<Piece> pieces;
  ok = true;
  for (const std::string& token : splitOn(source, ' ')) {
    std::string name = token, crop, place;
    // The place is cut off first because it follows the crop. Cutting at '#' first would leave the
    // place inside the crop text.
    if (size_t at = name.find('@'); at != std::string::npos) place = name.substr(at + 1), name.resize(at);
    if (size_t at = name.find('#'); at != std::string::npos) crop = name.substr(at + 1), name.resize(at);
    size_t colon = name.find(':');
    auto set = colon == std::string::npos ? iconSets_.end() : iconSets_.find(name.substr(0, colon));
    std::optional<IconSet::Body> body;
    if (set != iconSets_.end()) body = set->second->body(name.substr(colon + 1));
    if (!body) {
      ASSETGEN_LOGE("icons", "no icon '%s'", name.c_str());
      ok = false;
      return {};
    }
    // A crop counts only with exactly four numbers; otherwise the icon's whole box is kept.
    if (std::vector<double> c = numbers(crop); c.size() == 4)
      body->left = c[0], body->top = c[1], body->width = c[2], body->height = c[3];
    // Without a place the icon sits at the origin at its own size, since size equals its longer
    // side and the scale comes out as 1.
    Piece piece{*body, 0, 0, std::max(body->width, body->height)};
    if (std::vector<double> p = numbers(place); p.size() == 3) piece.x = p[0], piece.y = p[1], piece.size = p[2];
    pieces.push_back(std::move(piece));
  }
  if (pieces.empty()) {
    ok = false;
    return {};
  }
  double right = 0, bottom = 0;
  std::string inner;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Piece& p = pieces[i];
    // size sets the longer side and the proportions are kept: a 64 by 32 body with size 128 gets
    // scale 2 and becomes 128 by 64.
    double scale = p.size / std::max(p.body.width, p.body.height);
    double w = p.body.width * scale, h = p.body.height * scale;
    // The canvas runs from the origin to the furthest right and bottom edges, so a piece placed at
    // a negative x or y is partly outside it.
    right = std::max(right, p.x + w);
    bottom = std::max(bottom, p.y + h);
    // Each piece is a nested svg whose viewBox does the cropping and scaling. Later pieces paint
    // over earlier ones, and the index in the prefix keeps ids apart even when one icon appears
    // twice.
    inner += "<svg x=\"" + num(p.x) + "\" y=\"" + num(p.y) + "\" width=\"" + num(w) + "\" height=\"" +
             num(h) + "\" viewBox=\"" + num(p.body.left) + " " + num(p.body.top) + " " +
             num(p.body.width) + " " + num(p.body.height) + "\">" +
             prefixIds(p.body.markup, "p" + std::to_string(i) + "_") + "</svg>";
  }
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
         "width=\"" + num(right) + "\" height=\"" + num(bottom) + "\" viewBox=\"0 0 " + num(right) +
         " " + num(bottom) + "\">" + inner + "</svg>";
}

// Chooses the art for a picture: a drawn file, then a placeholder for pictures marked "draw" or
// having fixed dots, then icons. exact is set whenever fixed dots exist, even with a drawn file,
// and makes jobs() render without refitting, which would move the art away from its dots.
AssetPlan::PictureSource AssetPlan::pictureSource(const Picture& picture) const {
  PictureSource out;
  const std::vector<GridPoint>* fixed = DotsFile::find(fixedDots_, picture.word);
  out.exact = fixed != nullptr;
  std::string drawn = inputs_.sourceRoot + "/assets/pictures/drawn/" + picture.word + ".svg";
  // An artist's drawing wins over any icon.
  if (readFile(drawn, out.svg)) return out;
  // An icon cannot be expected to pass through given dots, so a picture with fixed dots gets a
  // placeholder built from those points instead.
  if (picture.art == "draw" || out.exact) {
    out.placeholder = true;
    out.svg = Placeholder::picture(picture.word, fixed ? *fixed : std::vector<GridPoint>{});
    return out;
  }
  bool ok = false;
  out.svg = iconSvg(picture.art, ok);
  // A bad icon entry costs only this picture its art; the plan goes on with a placeholder.
  if (!ok) {
    out.placeholder = true;
    out.svg = Placeholder::picture(picture.word, {});
  }
  return out;
}

// Expects a successful load(). Labels are paths relative to the output root, which each build
// function receives only when it is run.
std::vector<AssetJob> AssetPlan::jobs() const {
  std::vector<AssetJob> jobs;
  const std::string& src = inputs_.sourceRoot;
  const std::string id = inputs_.identity;

  // Finished pictures; a file two pictures share is made once.
  std::set<std::string> seen;
  for (const Picture& entry : catalogue_.pictures()) {
    // The set is keyed by output file, not by word, so two jobs never write the same finished
    // picture.
    if (!seen.insert(entry.picture).second) continue;
    // A picture that reuses another's file ("same file as Whale") is made from that one's art.
    const Picture* owner = &entry;
    // The last entry with this file whose art does not begin with "same" becomes the owner. If
    // there is none, the entry itself is used.
    for (const Picture& other : catalogue_.pictures())
      if (other.picture == entry.picture && other.art.rfind("same", 0) != 0) owner = &other;
    const Picture& picture = *owner;
    PictureSource source = pictureSource(picture);
    AssetJob job;
    job.label = "medium/" + picture.picture;
    job.outputs = {job.label};
    job.placeholder = source.placeholder;
    // The key holds the full SVG text, so any edit to the art changes it. The mode is included
    // because the same SVG gives a different image when fitted than when rendered exactly.
    job.key = id + "|picture|" + (source.exact ? "exact" : "fit") + "|" + source.svg;
    job.build = [out = job.label, source, word = picture.word](const std::string& root) {
      const int w = DotGrid::kPictureWidth, h = DotGrid::kPictureHeight;
      Raster raster = source.exact ? SvgRenderer::render(source.svg, w, h, word)
                                   : SvgRenderer::renderFitted(source.svg, w, h, kPictureMargin, word);
      return !raster.empty() && raster.savePng(root + "/" + out);
    };
    jobs.push_back(std::move(job));
  }

  for (const auto& [folder, path] : catalogue_.backgrounds()) {
    AssetJob job;
    job.label = "medium/" + path;
    job.outputs = {job.label};
    std::string svg;
    // On failure svg is still empty and the placeholder fills it, so the key below covers
    // whichever art is used.
    if (!readFile(src + "/assets/backgrounds/" + folder + ".svg", svg)) {
      svg = Placeholder::background(folder);
      job.placeholder = true;
    }
    job.key = id + "|background|" + svg;
    job.build = [out = job.label, svg, folder](const std::string& root) {
      Raster raster = SvgRenderer::render(svg, 2048, 1024, folder);
      return !raster.empty() && raster.savePng(root + "/" + out);
    };
    jobs.push_back(std::move(job));
  }

  // The named interface images, and whatever else the artists put beside them.
  std::vector<std::string> names = interfaceNames();
  std::string interfaceDir = src + "/assets/interface";
  // Without this folder there are no extra images, and the named ones all become placeholders.
  if (fs::is_directory(interfaceDir)) {
    std::vector<std::string> extra;
    for (auto& entry : fs::recursive_directory_iterator(interfaceDir)) {
      if (entry.path().extension() != ".svg") continue;
      // "buttons/extra.svg" becomes "buttons/extra". The generic form uses forward slashes, so it
      // compares equal to the names listed above and a listed image is not added twice.
      std::string name = fs::relative(entry.path(), interfaceDir).replace_extension().generic_string();
      if (std::find(names.begin(), names.end(), name) == names.end()) extra.push_back(name);
    }
    // Directory iteration has no defined order; sorting keeps the job list the same from run to
    // run.
    std::sort(extra.begin(), extra.end());
    names.insert(names.end(), extra.begin(), extra.end());
  }
  for (const std::string& name : names) {
    AssetJob job;
    job.label = "medium/" + name + ".png";
    job.outputs = {job.label};
    std::string svg;
    if (!readFile(interfaceDir + "/" + name + ".svg", svg)) {
      svg = Placeholder::interface(name);
      job.placeholder = true;
    }
    job.key = id + "|interface|" + svg;
    job.build = [out = job.label, svg, name](const std::string& root) {
      // The image takes its pixel size from the drawing itself, rounded to whole pixels, so 35.6
      // becomes 36. A drawing without a usable size fails the job.
      auto size = SvgRenderer::intrinsicSize(svg, name);
      if (!size) return false;
      Raster raster = SvgRenderer::render(svg, static_cast<int>(std::lround(size->first)),
                                          static_cast<int>(std::lround(size->second)), name);
      return !raster.empty() && raster.savePng(root + "/" + out);
    };
    jobs.push_back(std::move(job));
  }

  {
    AssetJob job;
    job.label = "medium/fonts/roboto_white_36/font.fnt";
    // The order matters: the build function writes the descriptor to the first path and the glyph
    // page to the second.
    job.outputs = {job.label, "medium/fonts/roboto_white_36/font_0.png"};
    std::string fontFile = FontBaker::findRoboto(), fontBytes;
    readFile(fontFile, fontBytes);
    // Only a hash of the font's bytes goes into the key, which keeps it short. When no font was
    // found the job is still listed, and reports the problem when it is built.
    job.key = id + "|font|" + fontFile + "|" + JobRunner::hash(fontBytes);
    job.build = [fontFile, outputs = job.outputs](const std::string& root) {
      if (fontFile.empty()) {
        ASSETGEN_LOGE("font", "no Roboto font found (Debian's fonts-roboto)");
        return false;
      }
      BakedFont font;
      return FontBaker::bake(fontFile, FontStyle{}, FontBaker::defaultCharacters(), font) &&
             writeFile(root + "/" + outputs[0], font.descriptor) &&
             font.page.savePng(root + "/" + outputs[1]);
    };
    jobs.push_back(std::move(job));
  }

  std::string jsonDir = src + "/assets/json";
  if (fs::is_directory(jsonDir)) {
    std::vector<fs::path> files;
    for (auto& entry : fs::directory_iterator(jsonDir))
      if (entry.is_regular_file()) files.push_back(entry.path());
    // Sorted for the same reason as the extra interface images: a stable job order.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      AssetJob job;
      job.label = "json/" + file.filename().string();
      job.outputs = {job.label};
      std::string bytes;
      readFile(file.string(), bytes);
      job.key = id + "|copy|" + bytes;
      // The bytes are captured now, so the file written matches the key even if the source changes
      // before the job runs.
      job.build = [out = job.label, bytes](const std::string& root) {
        return writeFile(root + "/" + out, bytes);
      };
      jobs.push_back(std::move(job));
    }
  }
  return jobs;
}

}  // namespace assetgen
