#pragma once
// One picture on one page: its background, its hidden finished picture, its dots at screen
// positions in number order, and the sound name of the picture. Lives for less than one frame:
// the page takes the sprites and dots out of it and lets it go with the auto-release pool.
// Also the picture catalogue (one loader per picture, generated from the picture data by
// tools/catalogue/generate_loaders.py) and the four picture groups of the deck.
// Main thread only.
#include <memory>
#include <span>
#include <string>
#include <vector>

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
  // Persisted by value in the deck: the integers never change.
  enum class PictureName : int {
    // BEGIN generated picture names
    Airplane = 0,
    Anchor = 1,
    Antelope = 2,
    Apple = 3,
    Armchair = 4,
    Bagpipe = 5,
    Balalaika = 6,
    Banana = 7,
    Bath = 8,
    Bathrobe = 9,
    Bear = 10,
    Beaver = 11,
    Bicycle = 12,
    Bicycle2 = 13,
    Blackberry = 14,
    Blackcock = 15,
    Bluebell = 16,
    Boat = 17,
    Bulldozer = 18,
    Bullfinch = 19,
    Bus = 20,
    Butterfly = 21,
    Butterflyfish = 22,
    Cactus = 23,
    Cactus2 = 24,
    Car1 = 25,
    Car2 = 26,
    Car3 = 27,
    Car4 = 28,
    Car5 = 29,
    Car6 = 30,
    Cat = 31,
    CementMixer = 32,
    Chair = 33,
    Cherry = 34,
    Chrysanthemum = 35,
    Clownfish = 36,
    Colander = 37,
    Comb = 38,
    Crab = 39,
    CuttingBoard = 40,
    Dog = 41,
    Dolphin = 42,
    Dragonfly = 43,
    Drum = 44,
    Eagle = 45,
    ElectricGuitar = 46,
    Elephant = 47,
    Elk = 48,
    Flamingo = 49,
    Fork = 50,
    Fox = 51,
    Frog = 52,
    Fruits = 53,
    FryingPan = 54,
    Garnet = 55,
    Giraffe = 56,
    Glasses = 57,
    Gloves = 58,
    Goose = 59,
    GrandPiano = 60,
    Grapes = 61,
    Harp = 62,
    Hat = 63,
    Hedgehog = 64,
    Helicopter = 65,
    Heron = 66,
    Horse = 67,
    Hydrangea = 68,
    Jacket = 69,
    Jacket2 = 70,
    Jellyfish = 71,
    Jerboa = 72,
    Jug = 73,
    Kangaroo = 74,
    Kettle = 75,
    Ladle = 76,
    Lake = 77,
    Lamp = 78,
    LiliesOfTheValley = 79,
    Lily = 80,
    Liner = 81,
    Lynx = 82,
    Microphone = 83,
    Monkey = 84,
    Motorbike = 85,
    Motorcycle = 86,
    Mouse = 87,
    Mushrooms = 88,
    Octopus = 89,
    Olives = 90,
    Pan = 91,
    Pants = 92,
    Parrot = 93,
    Peacock = 94,
    Pear = 95,
    Pelican = 96,
    PhotoCamera = 97,
    Pig = 98,
    Pineapple = 99,
    Pipe = 100,
    Plane = 101,
    Platypus = 102,
    Pumpkin = 103,
    RollingPin = 104,
    Rooster = 105,
    Rose = 106,
    Sailboat = 107,
    Scissors = 108,
    Seahorse = 109,
    Shark = 110,
    Shell = 111,
    Shovel = 112,
    Snowmobile = 113,
    SpaceRocket = 114,
    Starfish = 115,
    Strawberry = 116,
    Submarine = 117,
    Sunflower = 118,
    Swan = 119,
    Table = 120,
    Tambourine = 121,
    Tiger = 122,
    Tractor = 123,
    Tram = 124,
    Truck = 125,
    Truck2 = 126,
    Tulip = 127,
    Turtle = 128,
    Ufo = 129,
    Vase = 130,
    Violin = 131,
    Wardrobe = 132,
    Watermelon = 133,
    Whale = 134,
    // END generated picture names
  };
  // Values 0 .. kPictureCount - 1 name pictures.
  static constexpr int kPictureCount = 135;

  // A dot's place in cells of the grid over the finished picture: origin at its bottom-left
  // corner, y up, 25 x 15 cells when the picture is wider than tall.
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

  // Autoreleased; null (one log line) for a value that names no picture or when the
  // background or the finished picture cannot be loaded.
  static GameSlide* createWithType(PictureName type);
  bool initWithType(PictureName type);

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
  // The size of one cell over the finished picture's bounding box: a 25 x 15 grid when it is
  // wider than tall, else 15 x 25; (0, 0) without a picture.
  engine::Size getCellSizeForDestinationPicture25And15HOrW() const;

  // The dots in number order; null before createPointsArray.
  const engine::RefVector<TrazelPoint>* getPointsArray() const { return pointsArray.get(); }
  engine::Sprite* getBackgroundImage() const { return backgroundImage; }
  MainImage* getDestinationPicture() const { return destinationPicture; }
  const char* getBackgroundImagePath() const { return backgroundImagePath; }
  const char* getDestinationImagePath() const { return destinationImagePath; }

  // The deck's four picture groups, in deck order.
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

  // BEGIN generated loaders
  void loadAirplaneResources();
  void loadAnchorResources();
  void loadAntelopeResources();
  void loadAppleResources();
  void loadArmchairResources();
  void loadBagpipeResources();
  void loadBalalaikaResources();
  void loadBananaResources();
  void loadBathResources();
  void loadBathrobeResources();
  void loadBearResources();
  void loadBeaverResources();
  void loadBicycleResources();
  void loadBicycle2Resources();
  void loadBlackberryResources();
  void loadBlackcockResources();
  void loadBluebellResources();
  void loadBoatResources();
  void loadBulldozerResources();
  void loadBullfinchResources();
  void loadBusResources();
  void loadButterflyResources();
  void loadButterflyfishResources();
  void loadCactusResources();
  void loadCar1Resources();
  void loadCar2Resources();
  void loadCar3Resources();
  void loadCar4Resources();
  void loadCar5Resources();
  void loadCar6Resources();
  void loadCatResources();
  void loadCementMixerResources();
  void loadChairResources();
  void loadCherryResources();
  void loadChrysanthemumResources();
  void loadClownfishResources();
  void loadColanderResources();
  void loadCombResources();
  void loadCrabResources();
  void loadCuttingBoardResources();
  void loadDogResources();
  void loadDolphinResources();
  void loadDragonflyResources();
  void loadDrumResources();
  void loadEagleResources();
  void loadElectricGuitarResources();
  void loadElephantResources();
  void loadElkResources();
  void loadFlamingoResources();
  void loadForkResources();
  void loadFoxResources();
  void loadFrogResources();
  void loadFruitsResources();
  void loadFryingPanResources();
  void loadGarnetResources();
  void loadGiraffeResources();
  void loadGlassesResources();
  void loadGlovesResources();
  void loadGooseResources();
  void loadGrandPianoResources();
  void loadGrapesResources();
  void loadHarpResources();
  void loadHatResources();
  void loadHedgehogResources();
  void loadHelicopterResources();
  void loadHeronResources();
  void loadHorseResources();
  void loadHydrangeaResources();
  void loadJacketResources();
  void loadJacket2Resources();
  void loadJellyfishResources();
  void loadJerboaResources();
  void loadJugResources();
  void loadKangarooResources();
  void loadKettleResources();
  void loadLadleResources();
  void loadLakeResources();
  void loadLampResources();
  void loadLiliesOfTheValleyResources();
  void loadLilyResources();
  void loadLinerResources();
  void loadLynxResources();
  void loadMicrophoneResources();
  void loadMonkeyResources();
  void loadMotorbikeResources();
  void loadMotorcycleResources();
  void loadMouseResources();
  void loadMushroomsResources();
  void loadOctopusResources();
  void loadOlivesResources();
  void loadPanResources();
  void loadPantsResources();
  void loadParrotResources();
  void loadPeacockResources();
  void loadPearResources();
  void loadPelicanResources();
  void loadPhotoCameraResources();
  void loadPigResources();
  void loadPineappleResources();
  void loadPipeResources();
  void loadPlaneResources();
  void loadPlatypusResources();
  void loadPumpkinResources();
  void loadRollingPinResources();
  void loadRoosterResources();
  void loadRoseResources();
  void loadSailboatResources();
  void loadScissorsResources();
  void loadSeahorseResources();
  void loadSharkResources();
  void loadShellResources();
  void loadShovelResources();
  void loadSnowmobileResources();
  void loadSpaceRocketResources();
  void loadStarfishResources();
  void loadStrawberryResources();
  void loadSubmarineResources();
  void loadSunflowerResources();
  void loadSwanResources();
  void loadTableResources();
  void loadTambourineResources();
  void loadTigerResources();
  void loadTractorResources();
  void loadTramResources();
  void loadTruckResources();
  void loadTruck2Resources();
  void loadTulipResources();
  void loadTurtleResources();
  void loadUfoResources();
  void loadVaseResources();
  void loadViolinResources();
  void loadWardrobeResources();
  void loadWatermelonResources();
  void loadWhaleResources();  // END generated loaders

  std::string soundName;
  engine::Size visibleSize;
  std::unique_ptr<engine::RefVector<TrazelPoint>> pointsArray;
  engine::Sprite* backgroundImage = nullptr;  // retained
  MainImage* destinationPicture = nullptr;    // retained
  const char* backgroundImagePath = nullptr;  // not owned
  const char* destinationImagePath = nullptr;
};
