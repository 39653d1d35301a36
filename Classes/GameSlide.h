#pragma once
// One picture on one page: its background, its hidden finished picture, its dots at screen
// positions in number order, and the sound name of the picture. Lives for less than one frame:
// the page takes the sprites and dots out of it and lets it go with the auto-release pool.
// Also the picture catalogue and the four picture groups of the deck (a table, one loader per
// picture and the groups, generated from the picture data by tools/catalogue/generate_loaders.py
// into GameSlideCatalogue.cpp and the two .inc fragments included below).
// Main thread only.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/RefCounted.h"
#include "engine/base/RefVector.h"
#include "engine/math/Size.h"
#include "engine/math/Vec2.h"

namespace engine {
class Sprite;
}
class MainImage;
class TrazelPoint;

class GameSlide : public engine::RefCounted {
 public:
  // Generated from the catalogue: enum class PictureName (Word = value, persisted by value in
  // the deck, so the integers never change), kPictureCount (values 0 .. kPictureCount - 1 name
  // pictures) and the grid of the dots, kGridColumns x kGridRows cells.
#include "GameSlideCatalogue.inc"

  // A dot's place in cells of the grid over the finished picture: origin at its bottom-left
  // corner, y up, kGridColumns x kGridRows cells when the picture is wider than tall.
  struct AbstractPoint {
    float x;
    float y;
  };
  // What a picture's loader uses, as data (for listing and checks).
  struct CatalogueEntry {
    PictureName value;
    const char* word;
    const char* soundName;
    const char* backgroundPath;
    const char* picturePath;
    std::span<const AbstractPoint> dots;  // in number order, dot 1 first
  };
  // Null for a value outside 0 .. 134.
  static const CatalogueEntry* catalogueEntry(PictureName type);

  // Autoreleased; null for a value that names no picture or when the background or the
  // finished picture cannot be loaded, with `failure` (when given) saying which: the picture and
  // the file, for the caller's line on what the child gets instead.
  static GameSlide* createWithType(PictureName type, std::string* failure = nullptr);
  bool initWithType(PictureName type, std::string* failure = nullptr);

  virtual std::string getSoundName() const;
  virtual void setSoundName(std::string name);

  // The steps of a loader, in this order: sound name, background, finished picture (which
  // copies the sound name), the dot array, then the dots in number order.
  // `path` must outlive the slide (the loaders pass string constants).
  void createBackgroundImageByPath(const char* path);
  void createDestinationPictureByPath(const char* path);
  void createPointsArray();
  // (x, y) in cells; needs the finished picture and the array.
  void addPointToPointsArray(float x, float y, int number);

  // From cells to the coordinates of the layer that holds the picture and the dots.
  engine::Vec2 getRealPointFromAbstractPoint(float x, float y) const;
  // The size of one cell over the finished picture's bounding box: a kGridColumns x kGridRows
  // grid when it is wider than tall, else turned; (0, 0) without a picture.
  engine::Size getCellSizeForDestinationPicture25And15HOrW() const;

  // The dots in number order; null before createPointsArray.
  const engine::RefVector<TrazelPoint>* getPointsArray() const { return pointsArray.get(); }
  engine::Sprite* getBackgroundImage() const { return backgroundImage.get(); }
  MainImage* getDestinationPicture() const { return destinationPicture.get(); }
  const char* getBackgroundImagePath() const { return backgroundImagePath; }
  const char* getDestinationImagePath() const { return destinationImagePath; }

  // The deck's four picture groups, in deck order (the catalogue's group and place columns).
  static std::vector<PictureName> getGroupOneNames();
  static std::vector<PictureName> getGroupTwoNames();
  static std::vector<PictureName> getGroupThreeNames();
  static std::vector<PictureName> getGroupFourNames();

 protected:
  GameSlide() = default;
  ~GameSlide() override;

 private:
  // Runs the loader of `type`; false for a value without one.
  bool runLoader(PictureName type);

  // Builds the page of one catalogue entry in the order above: sound name, background, finished
  // picture, the dot array, then the dots numbered from 1.
  void loadPicture(const CatalogueEntry& entry);
  // One per picture, load<Word>Resources, each a generated call of loadPicture with its entry.
#include "GameSlideLoaders.inc"

  std::string soundName;
  engine::Size visibleSize;
  std::unique_ptr<engine::RefVector<TrazelPoint>> pointsArray;
  engine::Ref<engine::Sprite> backgroundImage;
  engine::Ref<MainImage> destinationPicture;
  const char* backgroundImagePath = nullptr;  // not owned
  const char* destinationImagePath = nullptr;
};
