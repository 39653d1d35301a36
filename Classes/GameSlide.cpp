#include "GameSlide.h"

#include <new>

#include "MainImage.h"
#include "TrazelPoint.h"
#include "Utils.h"
#include "engine/app/SceneManager.h"
#include "engine/scene/Sprite.h"

GameSlide* GameSlide::createWithType(PictureName type, std::string* failure) {
  return engine::autoreleasedIfInitialised(new (std::nothrow) GameSlide(),
                                           [&](GameSlide& slide) { return slide.initWithType(type, failure); });
}

bool GameSlide::initWithType(PictureName type, std::string* failure) {
  visibleSize = engine::SceneManager::instance().visibleSize();
  std::string why;
  // Only a damaged stored deck can name a value without a loader.
  if (!runLoader(type)) {
    why = "there is no picture " + std::to_string(static_cast<int>(type));
  } else if (backgroundImage == nullptr || destinationPicture == nullptr) {
    // The page relies on both; a file that cannot be shown refuses the slide instead of
    // leaving a half-built page.
    const CatalogueEntry* entry = catalogueEntry(type);
    why = "picture " + std::to_string(static_cast<int>(type)) + " (" + (entry ? entry->word : "?") + "): ";
    if (backgroundImage == nullptr) why += backgroundImagePath;
    if (backgroundImage == nullptr && destinationPicture == nullptr) why += " and ";
    if (destinationPicture == nullptr) why += destinationImagePath;
    why += " cannot be shown";
  } else if (const CatalogueEntry* entry = catalogueEntry(type);
             pointsArray == nullptr || (entry && pointsArray->size() != entry->dots.size())) {
    // A dot is its disc and its number; without them there is nothing to trace.
    why = "picture " + std::to_string(static_cast<int>(type)) + " (" + (entry ? entry->word : "?") + "): its dots " +
          "cannot be made (" + TrazelPoint::kDiscImage + " or the number font " + TrazelPoint::kFont +
          " cannot be shown)";
  }
  if (why.empty()) return true;
  if (failure) *failure = why;
  return false;
}

// A failed step does not stop the ones after it: a picture that cannot be loaded leaves its field
// null, and initWithType refuses the slide once the loader returns.
void GameSlide::loadPicture(const CatalogueEntry& entry) {
  setSoundName(entry.soundName);
  createBackgroundImageByPath(entry.backgroundPath);
  createDestinationPictureByPath(entry.picturePath);
  createPointsArray();
  int number = 1;
  for (const AbstractPoint& dot : entry.dots) addPointToPointsArray(dot.x, dot.y, number++);
}

GameSlide::~GameSlide() {
  if (pointsArray) pointsArray->clear();
}

std::string GameSlide::getSoundName() const { return soundName; }

void GameSlide::setSoundName(std::string name) { soundName = std::move(name); }

void GameSlide::createBackgroundImageByPath(const char* path) {
  backgroundImagePath = path;
  backgroundImage = engine::Sprite::create(path);
  if (backgroundImage == nullptr) return;
  backgroundImage->setPosition(visibleSize.width * 0.5f, visibleSize.height * 0.5f);
  // The larger ratio wins. On a 1000 x 600 screen a 500 x 400 picture has ratios 1.5 and 2; scale
  // 2 makes it 1000 x 800, so 100 points are cut off at the top and at the bottom.
  engine::Size content = backgroundImage->contentSize();
  // Cover the screen, keeping the aspect ratio; the overflow lies off screen.
  backgroundImage->setScale(
      Utils::getMax(visibleSize.height / content.height, visibleSize.width / content.width));
}

void GameSlide::createDestinationPictureByPath(const char* path) {
  destinationImagePath = path;
  destinationPicture = MainImage::createWithFileName(path, soundName);
  if (destinationPicture == nullptr) return;
  destinationPicture->setScale(0.9f);
  // There from the start at full size, invisible until the page reveals it.
  destinationPicture->setOpacity(0);
  // Scale and position must be final before the first dot is added: each dot is created at fixed
  // coordinates computed from them, so moving or resizing the picture later leaves the dots
  // behind.
  destinationPicture->setPosition(visibleSize.width * 0.5f, visibleSize.height * 0.5f);
}

void GameSlide::createPointsArray() { pointsArray = std::make_unique<engine::RefVector<TrazelPoint>>(); }

void GameSlide::addPointToPointsArray(float x, float y, int number) {
  // Without the picture there is no grid to place the dot on; initWithType refuses the slide.
  if (destinationPicture == nullptr || !pointsArray) return;
  engine::Vec2 point = getRealPointFromAbstractPoint(x, y);
  pointsArray->pushBack(TrazelPoint::create(point.x, point.y, number));
}

engine::Size GameSlide::getCellSizeForDestinationPicture25And15HOrW() const {
  if (destinationPicture == nullptr) return {};
  engine::Rect box = destinationPicture->boundingBox();
  float w = box.size.width;
  float h = box.size.height;
  if (w > h) return {w / kGridColumns, h / kGridRows};
  return {w / kGridRows, h / kGridColumns};
}

// Needs the finished picture, which addPointToPointsArray checks first. The position is taken as
// the centre of the box, so half the size leads to the bottom-left corner. With a 500 x 300 box
// centred at (400, 300) the corner is (150, 150) and a cell is 20 x 20, so the dot (10, 5) lands
// at (350, 250).
engine::Vec2 GameSlide::getRealPointFromAbstractPoint(float x, float y) const {
  engine::Rect box = destinationPicture->boundingBox();
  float left = destinationPicture->position().x - box.size.width / 2;
  float bottom = destinationPicture->position().y - box.size.height / 2;
  engine::Size cell = getCellSizeForDestinationPicture25And15HOrW();
  return {cell.width * x + left, cell.height * y + bottom};
}
