#pragma once
// One page of the play scene, where one picture is traced. Activating it deals the next
// picture from the deck and shows its background, its hidden finished picture and its dots
// with dot 1 pulsing. A touch that begins on dot 1 starts the tracing; from then on the finger
// reaches the dots strictly in number order, and a thick pink line joins the reached dots and
// follows the finger. The first movement or touch after the last dot completes the picture:
// it fades in, and a second later the lines and dots vanish and its name is spoken.
// The game layer hands the page its arrow menu (setArrow), which the page hides while a
// picture is traced. Main thread only.
#include "AbstractGameLayer.h"
#include "engine/base/Ref.h"
#include "engine/base/RefVector.h"
#include "engine/math/Color4F.h"
#include "engine/math/Rect.h"

namespace engine {
class RenderQueue;
class ShapeNode;
class Sprite;
class Touch;
class TouchEvent;
}  // namespace engine
class MainImage;
class TrazelPoint;

class GameScreen : public AbstractGameLayer {
 public:
  // The touch rectangle: from the finger up and to the right.
  static constexpr float kTouchSize = 40;
  // Half the width of a line, and the radius of the disc at its end.
  static constexpr float kLineHalfWidth = 20.0f / 3.0f;
  // The disc at the start of each line.
  static constexpr float kLineStartRadius = 8.0f;
  static constexpr float kRevealSeconds = 1.0f;

  // Inactive and empty. Autoreleased; null when initialisation fails.
  static GameScreen* create();

  // The game layer's arrow menu, hidden while a picture is traced and shown once it is
  // complete; none (the default) leaves nothing to hide.
  void setArrow(engine::Node* menu) { arrowMenu = menu; }

  // True: clears the page and deals the next picture. False: clears it.
  void setActive(bool active);
  bool isActive() const { return active; }

  // Deals and shows the next picture; a picture that cannot be built leaves the page empty.
  void updateResources();
  // Removes the current picture, its dots and their textures, and cancels a pending hide.
  void clearResources();

  // The page's touch listener callbacks; a cancelled touch ends like an ended one.
  bool onLayerTouchBegan(engine::Touch* touch, engine::TouchEvent* event);
  void onLayerTouchMoved(engine::Touch* touch, engine::TouchEvent* event);
  void onLayerTouchEnded(engine::Touch* touch, engine::TouchEvent* event);

  // Whether tracing has started; starts it when `rect` reaches dot 1.
  bool isGameStart(const engine::Rect& rect);
  // Marks the next dot when the touch reaches it, or completes a fully marked picture.
  void checkPointsForTouch(engine::Touch* touch);
  void startInfiniteScheduleLoopForPoint(TrazelPoint* point);
  // Scheduled once, a second after completion; the elapsed time is not used.
  void hideLines(float elapsed);
  // One line from `from` to `to`: a band 40/3 points wide with a disc of radius 8 at `from`.
  void drawCurPoint(engine::Vec2 from, engine::Vec2 to);

  // Rebuilds the line geometry every frame.
  void draw(engine::RenderQueue& queue) override;

  // For tests and tools: the dots of the current picture in number order, the value dealt
  // (-1 when the page is empty), and the drawing state.
  const engine::RefVector<TrazelPoint>& getPoints() const { return points; }
  int getPictureValue() const { return pictureValue; }
  bool isGameFinished() const { return gameFinished; }
  MainImage* getDestinationPicture() const { return destinationPicture; }
  engine::ShapeNode* getDrawNode() const { return drawNode; }
  engine::Color4F getLineColor() const { return lineColor; }

 protected:
  GameScreen() = default;
  ~GameScreen() override;

  void backKeyPressed() override;
  void doInit() override;
  void writeStateFields(engine::JsonWriter& writer) const override;

 private:
  friend class AbstractGameLayer;

  void initGame();
  void completePicture();
  void setArrowVisible(bool visible);
  engine::Rect touchRectangle(const engine::Touch* touch) const;

  bool active = false;
  engine::Ref<engine::Node> arrowMenu;  // the game layer's, a sibling of the page
  engine::ShapeNode* drawNode = nullptr;  // child
  engine::Color4F lineColor;
  engine::Ref<engine::Touch> currentTouch;  // while the touch is down
  engine::RefVector<TrazelPoint> points;
  MainImage* destinationPicture = nullptr;  // child while a picture is loaded
  engine::Sprite* backgroundImage = nullptr;  // child while a picture is loaded
  bool gameFinished = false;
  int pictureValue = -1;
};
