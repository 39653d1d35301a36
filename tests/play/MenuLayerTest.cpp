// The drop-down menu: taps and drags, its rest positions and timings, the three switches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "LocalizationManager.h"
#include "MenuLayer.h"
#include "PlayWorld.h"
#include "Settings.h"
#include "Utils.h"
#include "engine/app/SceneManager.h"
#include "engine/audio/AudioEngine.h"
#include "engine/platform/Platform.h"
#include "engine/scene/ImageButton.h"
#include "engine/scene/Layer.h"
#include "engine/scene/NotificationHub.h"
#include "engine/scene/Sprite.h"

namespace {

// Adds one MenuLayer to the host layer of PlayWorld and drives it with touches and frames. Nothing
// here works before build() has run, since menu_ is null until then.
class MenuLayerTest : public PlayWorld {
 protected:
  // Can be called several times in one test: makeEngine() throws the old engine and scene away, so
  // each call starts from a closed menu and menu_ points at the new one.
  void build(int width = 1366, int height = 768) {
    makeEngine(width, height);
    menu_ = MenuLayer::create();
    ASSERT_NE(menu_, nullptr);
    host_->addChild(menu_, 1);
    step();
  }

  // Worked out afresh on each call, because the handle travels with the menu.
  engine::Vec2 handle() const { return centreOf(menu_->getDropDownHandle()); }
  float y() const { return menu_->position().y; }

  // A touch held on the handle long enough not to be a tap, dragged by `dy` points in steps of
  // at most 10.
  void drag(float dy, bool cancel = false) {
    // The start point is read once, so the finger's path does not depend on how the menu answers.
    // With dy = -138.24 there are 13.824 steps: the loop makes 13 moves of 10 points, and the
    // release brings the finger the last 8.24.
    engine::Vec2 at = handle();
    touch(engine::TouchPhase::Began, at);
    runFor(0.25);
    const float steps = std::max(1.0f, std::abs(dy) / 10);
    for (int i = 1; i <= static_cast<int>(steps); ++i) {
      touch(engine::TouchPhase::Moved, {at.x, at.y + dy * static_cast<float>(i) / steps});
      step();
    }
    touch(cancel ? engine::TouchPhase::Cancelled : engine::TouchPhase::Ended, {at.x, at.y + dy});
    step();
  }

  // Frame time until no move runs on the menu; the frame that started the move is not counted.
  double moveSeconds() {
    // Counts whole frames, so callers compare with a tolerance. The 2 second limit ends the loop
    // if a move never finishes.
    double seconds = 0;
    while (menu_->numberOfRunningActions() > 0 && seconds < 2) {
      step();
      seconds += 1.0 / 60.0;
    }
    return seconds;
  }

  // Call it once the move has ended: the position is compared almost to the last bit. Exactly one
  // handle may show, the drop-up one when open and the drop-down one when closed.
  void expectRestsOpen(bool open) {
    EXPECT_EQ(menu_->isMenuOpen(), open);
    EXPECT_FLOAT_EQ(y(), open ? menu_->openRestY() : menu_->closedRestY());
    EXPECT_EQ(menu_->getDropUpHandle()->isVisible(), open);
    EXPECT_EQ(menu_->getDropDownHandle()->isVisible(), !open);
  }

  MenuLayer* menu_ = nullptr;
};

// The frame time that step() and runFor() use. Move times are checked to within two of these, as
// the starting frame is not counted and a move ends on a whole frame.
constexpr double kFrame = 1.0 / 60.0;

TEST_F(MenuLayerTest, TapOpensSlowlyAndFlagsAtOnceThenTapClosesAgain) {
  build();
  const float dh = menu_->getDropDownHandle()->contentSize().height;
  // Closed, the layer's origin lies one handle height under the top edge of the 768-point scene,
  // so the panel above the handle is off screen.
  EXPECT_FLOAT_EQ(y(), 768 - dh);
  EXPECT_FALSE(menu_->isMenuOpen());

  tap(handle());
  EXPECT_TRUE(menu_->isMenuOpen()) << "the flag is set when the move starts";
  EXPECT_NEAR(moveSeconds(), MenuLayer::kSlowMoveSeconds, 2 * kFrame);
  expectRestsOpen(true);
  // 1366x768 is a wide shape, whose panel takes 0.3 of the height: open lies 230.4 points lower
  // than closed.
  EXPECT_FLOAT_EQ(y(), 768 - dh - 768 * 0.3f);

  // The open menu hides the drop-down handle, so closing goes through the other one.
  tap(centreOf(menu_->getDropUpHandle()));
  EXPECT_FALSE(menu_->isMenuOpen());
  EXPECT_NEAR(moveSeconds(), MenuLayer::kSlowMoveSeconds, 2 * kFrame);
  expectRestsOpen(false);
}

TEST_F(MenuLayerTest, TapDuringAMoveChangesNothing) {
  build();
  tap(handle());
  runFor(0.1);
  // Aimed at where the drop-up handle has got to after the first part of the move. If this tap
  // counted, the flag would turn back to closed.
  tap(centreOf(menu_->getDropUpHandle()));
  EXPECT_TRUE(menu_->isMenuOpen());
  runFor(0.3);
  expectRestsOpen(true);
}

TEST_F(MenuLayerTest, ReleaseAfterADragSnapsQuicklyToTheNearerRest) {
  struct Case {
    const char* what;
    float dragShare;  // of the panel height, downwards
    bool opens;
  };
  // The panel is 230.4 points high, so its half is 115.2. A share of 0.6 drags 138.24 points and
  // passes it; 0.4 drags 92.16 and falls short.
  for (const Case& c : {Case{"past the midpoint", 0.6f, true}, Case{"above the midpoint", 0.4f, false}}) {
    SCOPED_TRACE(c.what);
    build();
    // Scene points have y up, so a downward drag is negative.
    drag(-menu_->panelHeight() * c.dragShare);
    EXPECT_EQ(menu_->isMenuOpen(), c.opens);
    EXPECT_NEAR(moveSeconds(), MenuLayer::kQuickMoveSeconds, 2 * kFrame);
    expectRestsOpen(c.opens);
  }
}

TEST_F(MenuLayerTest, ReleaseExactlyOnTheMidpointCloses) {
  build();
  // Placed directly, because a drag made of float steps might miss the exact midpoint. The press
  // that follows does not move, so the tie is still there at the release and must go to closed.
  menu_->setPosition(0, menu_->midpointY());
  step();
  touch(engine::TouchPhase::Began, handle());
  runFor(0.25);
  touch(engine::TouchPhase::Ended, handle());
  step();
  EXPECT_NEAR(moveSeconds(), MenuLayer::kQuickMoveSeconds, 2 * kFrame);
  expectRestsOpen(false);
}

TEST_F(MenuLayerTest, DragFollowsTheFingerButDropsAStepPastARest) {
  build();
  const float closed = y();
  engine::Vec2 at = handle();
  touch(engine::TouchPhase::Began, at);
  runFor(0.25);
  touch(engine::TouchPhase::Moved, {at.x, at.y - 30});
  step();
  EXPECT_FLOAT_EQ(y(), closed - 30);
  // The finger goes from 30 below its start to 10 above it. The step is dropped whole, not
  // shortened: a clamped menu would stand at the closed rest instead of 30 under it.
  touch(engine::TouchPhase::Moved, {at.x, at.y + 10});
  step();
  EXPECT_FLOAT_EQ(y(), closed - 30) << "40 up would pass the closed rest";
  touch(engine::TouchPhase::Moved, {at.x, at.y - 30 - menu_->panelHeight()});
  step();
  EXPECT_FLOAT_EQ(y(), closed - 30) << "a fling past the open rest is ignored";
  // The finger lets go about 260 points below its start, far past the midpoint, but the menu
  // stands only 30 under its closed rest. The menu's own place decides, so it closes.
  touch(engine::TouchPhase::Ended, {at.x, at.y - 30 - menu_->panelHeight()});
  runFor(0.3);
  expectRestsOpen(false);
}

TEST_F(MenuLayerTest, LongPressWithoutMovingSettlesWhereItIs) {
  build();
  touch(engine::TouchPhase::Began, handle());
  runFor(0.25);
  touch(engine::TouchPhase::Ended, handle());
  step();
  // Read before moveSeconds() uses the move up. A held press is no tap, so the menu does not
  // toggle, yet the release still starts a move of no distance.
  EXPECT_EQ(menu_->numberOfRunningActions(), 1) << "a quick move to the rest it stands at";
  EXPECT_NEAR(moveSeconds(), MenuLayer::kQuickMoveSeconds, 2 * kFrame);
  expectRestsOpen(false);
}

TEST_F(MenuLayerTest, CancelledDragSnapsInsteadOfStayingHalfWay) {
  build();
  // 0.7 of the panel is 161.28 points, past the half at 115.2, so the cancelled touch has to end
  // in the open rest.
  drag(-menu_->panelHeight() * 0.7f, true);
  EXPECT_NEAR(moveSeconds(), MenuLayer::kQuickMoveSeconds, 2 * kFrame);
  expectRestsOpen(true);
}

TEST_F(MenuLayerTest, TouchesAwayFromTheHandlesGoOnBelow) {
  build();
  // Must follow build(), as the listener's node is added to the host layer made there.
  listenBelow();
  tap(handle());
  runFor(0.4);
  ASSERT_TRUE(menu_->isMenuOpen());
  tap({100, 768 - 40});  // on the open panel, far from the buttons
  tap({100, 100});
  // Exactly the two taps above: the earlier tap that opened the menu was taken by the handle and
  // is not in the count.
  EXPECT_EQ(touchesBelow_, 2);
  EXPECT_TRUE(menu_->isMenuOpen());
  tap(centreOf(menu_->getDropUpHandle()));
  EXPECT_EQ(touchesBelow_, 2) << "the handle swallows its touch";
}

TEST_F(MenuLayerTest, ButtonsStandWhereTheScreenShapeSays) {
  struct Case {
    int width;
    float heightFactor;
    float soundX, soundRow, musicX, musicRow, languageRow;  // x in W, rows in P above dh
    float shownScale;  // at most: buttons that would overlap at this shape are made smaller
  };
  // Worked for 1366x768: the panel is 230.4 high, so the sound button's centre is 0.75 * 230.4 =
  // 172.8 above dh and the language button's 17/60 of it, 65.28. At the narrower shapes the panel
  // is 0.23 * 768 = 176.64 high.
  const Case cases[] = {
      {1366, 0.3f, 0.84375f, 0.75f, 0.9375f, 0.75f, 17.0f / 60, 0.5f},
      {1024, 0.23f, 0.85f, 0.7f, 0.925f, 0.7f, 49.0f / 150, 0.36f},
      {1152, 0.23f, 0.85f, 0.7f, 0.925f, 0.7f, 49.0f / 150, 0.36f},  // exactly 3:2 is not wide
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    build(c.width, 768);
    const engine::Size visible = engine::SceneManager::instance().visibleSize();
    const float w = visible.width;
    const float p = 768 * c.heightFactor;
    const float dh = menu_->getDropDownHandle()->contentSize().height;
    EXPECT_FLOAT_EQ(menu_->panelHeight(), p);
    // Measures in the menu's own space, so the expected places hold although the menu is closed
    // and its buttons are above the screen.
    auto inLayer = [&](engine::ImageButton* item) { return menu_->convertToNodeSpace(centreOf(item)); };
    EXPECT_NEAR(inLayer(menu_->getSoundItem()).x, c.soundX * w, 0.01);
    EXPECT_NEAR(inLayer(menu_->getSoundItem()).y, dh + c.soundRow * p, 0.01);
    EXPECT_NEAR(inLayer(menu_->getMusicItem()).x, c.musicX * w, 0.01);
    EXPECT_NEAR(inLayer(menu_->getMusicItem()).y, dh + c.musicRow * p, 0.01);
    // The language button shares the music button's column, hence musicX again.
    EXPECT_NEAR(inLayer(menu_->getLanguageItem()).x, c.musicX * w, 0.01);
    EXPECT_NEAR(inLayer(menu_->getLanguageItem()).y, dh + c.languageRow * p, 0.01);
    const engine::ImageButton* sound = menu_->getSoundItem();
    // The distance between two corners in the scene takes in every scale between the button and
    // the scene. Divided by the content width it is the scale the player sees.
    engine::Vec2 corner = sound->convertToWorldSpace({0, 0});
    engine::Vec2 far = sound->convertToWorldSpace({sound->contentSize().width, 0});
    // At this shape the buttons fit at their layout scale, so the size is exact. The other two may
    // shrink them, so the table gives only an upper limit there.
    if (c.width == 1366) {
      EXPECT_NEAR(far.x - corner.x, sound->contentSize().width * c.shownScale, 0.01);
    } else {
      EXPECT_LE(far.x - corner.x, sound->contentSize().width * c.shownScale + 0.01);
    }
    const float dw = menu_->getDropDownHandle()->contentSize().width;
    EXPECT_FLOAT_EQ(menu_->getDropDownHandle()->position().x, w - dw / 2);
    EXPECT_FLOAT_EQ(menu_->getDropUpHandle()->position().y, dh / 2);
  }
}

// At every shape from portrait to 21:9 the open panel holds its three buttons whole, apart.
TEST_F(MenuLayerTest, ButtonsLieInsideTheOpenPanelApartAtEveryShape) {
  // Edges in scene points with y up, so bottom is the smaller of the two heights.
  struct Box {
    float left, bottom, right, top;
  };
  for (const auto& [width, height] :
       {std::pair{1024, 768}, std::pair{1366, 768}, std::pair{1920, 1080}, std::pair{2560, 1080}, std::pair{1080, 1920}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    build(width, height);
    menu_->openMenu(false);
    runFor(0.3);
    const engine::Size visible = engine::SceneManager::instance().visibleSize();
    // The open panel fills the full width under the top edge; at 1366x768 it reaches from 537.6 up
    // to 768.
    const Box panel{0, visible.height - menu_->panelHeight(), visible.width, visible.height};
    std::vector<Box> boxes;
    for (engine::ImageButton* item : {menu_->getSoundItem(), menu_->getMusicItem(), menu_->getLanguageItem()}) {
      const engine::Vec2 low = item->convertToWorldSpace({0, 0});
      const engine::Vec2 high = item->convertToWorldSpace({item->contentSize().width, item->contentSize().height});
      const Box box{low.x, low.y, high.x, high.y};
      EXPECT_GE(box.left, panel.left);
      EXPECT_GE(box.bottom, panel.bottom);
      EXPECT_LE(box.right, panel.right);
      EXPECT_LE(box.top, panel.top);
      EXPECT_GT(box.right - box.left, 20) << "still a button a finger can hit";
      // Two boxes are apart if one lies wholly to one side of the other on either axis; touching
      // edges pass. Comparing only with the boxes stored so far covers each pair once.
      for (const Box& other : boxes)
        EXPECT_TRUE(box.right <= other.left || other.right <= box.left || box.top <= other.bottom ||
                    other.top <= box.bottom)
            << "overlaps another button";
      boxes.push_back(box);
    }
  }
}

// The layout's button scale (0.5 of the image wide, 0.36 otherwise) wherever the three buttons fit
// at it, inside the open panel and apart; elsewhere the largest scale at which they do, so they
// shrink only as far as they must. At 4:3 and 3:2 they do not fit: at 0.36 the music button's
// 72-point box reaches 6 points into the language button's, whose centre is 66 points below.
TEST_F(MenuLayerTest, ButtonsKeepTheirLayoutScaleWhereTheyFitAndShrinkOnlyAsFarAsTheyMust) {
  struct Case {
    const char* shape;
    int width, height;
    bool fits;
  };
  // For 9:16 the scene is 432 points wide, so the sound and music centres stand only 0.075 * 432 =
  // 32.4 points apart, far too close for 72-point boxes side by side.
  const Case cases[] = {
      {"4:3", 1024, 768, false}, {"3:2", 1152, 768, false},   {"16:10", 1920, 1200, true}, {"5:3", 1280, 768, true},
      {"16:9", 1366, 768, true}, {"2:1", 1536, 768, false}, {"21:9", 2560, 1080, false},   {"9:16", 1080, 1920, false},
  };
  struct Box {
    float left, bottom, right, top;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    build(c.width, c.height);
    menu_->openMenu(false);
    runFor(0.3);
    const engine::Size visible = engine::SceneManager::instance().visibleSize();
    // Strictly greater: 3:2 is exactly 1.5 and takes 0.36, while 16:10 at 1.6 takes 0.5.
    const float layoutScale = visible.width / visible.height > 1.5f ? 0.5f : 0.36f;
    const Box panel{0, visible.height - menu_->panelHeight(), visible.width, visible.height};
    std::vector<Box> boxes;
    float shown = 0;
    for (engine::ImageButton* item : {menu_->getSoundItem(), menu_->getMusicItem(), menu_->getLanguageItem()}) {
      const engine::Vec2 low = item->convertToWorldSpace({0, 0});
      const engine::Vec2 high = item->convertToWorldSpace({item->contentSize().width, item->contentSize().height});
      boxes.push_back({low.x, low.y, high.x, high.y});
      // Overwritten on each pass, so the scale compared below is that of the language button, the
      // last in the list.
      shown = (high.x - low.x) / item->contentSize().width;
    }
    // The narrowest room left: to an edge of the panel, or between two buttons along the axis
    // that parts them. Negative would be an overlap or an overrun.
    float room = 1e9f;
    for (size_t i = 0; i < boxes.size(); ++i) {
      const Box& a = boxes[i];
      room = std::min({room, a.left - panel.left, panel.right - a.right, a.bottom - panel.bottom, panel.top - a.top});
      for (size_t j = i + 1; j < boxes.size(); ++j) {
        const Box& b = boxes[j];
        // Being clear on one axis is enough, so the largest of the four gaps counts for a pair.
        // For the music and language buttons at 4:3 and scale 0.36, the sideways gap is -72 and
        // the upright one 66 - 72 = -6, which gives -6.
        room = std::min(room, std::max({b.left - a.right, a.left - b.right, b.bottom - a.top, a.bottom - b.top}));
      }
    }
    EXPECT_GE(room, 0) << "a button overlaps another or overruns the panel";
    if (c.fits) {
      EXPECT_NEAR(shown, layoutScale, 1e-4);
    } else {
      EXPECT_LT(shown, layoutScale);
      // With at most one point free at the tightest spot, a noticeably larger scale would no
      // longer fit. Together with the check for no overlap this pins the scale from both sides.
      EXPECT_LE(room, 1) << "shrunk further than the buttons need";
    }
  }
}

// Tests the three buttons with the menu open, so that taps at their centres land on them. They
// check both the stored setting and what it causes: journal entries, string tables and pictures.
class MenuSwitchesTest : public MenuLayerTest {
 protected:
  // Builds the engine itself, so anything a new engine reads, such as locale_, has to be set
  // before this call.
  void openMenu() {
    build();
    tap(handle());
    runFor(0.4);
    ASSERT_TRUE(menu_->isMenuOpen());
  }
  // The journal keeps growing while a test runs, so callers take a count before the tap and
  // compare it with the count after.
  static size_t journalCount(const char* operation) {
    size_t count = 0;
    for (const auto& entry : engine::AudioEngine::instance().journal()) count += std::string(entry.operation) == operation;
    return count;
  }
};

TEST_F(MenuSwitchesTest, SoundButtonLetsThePlayingEffectFinishAndSilencesTheNext) {
  openMenu();
  EXPECT_TRUE(showsImage(menu_->getSoundItem()->normalSprite(), "menuItems/sound_on.png"));
  // Starts an effect first, so that there is something playing which the button could cut off. A
  // non-zero result means it started; the muted call further down gives 0.
  EXPECT_NE(Utils::playSound("click_01.mp3"), 0u);
  const size_t stops = journalCount("stopAllEffects");

  tap(centreOf(menu_->getSoundItem()));
  EXPECT_FALSE(Settings::isSoundEnabled());
  EXPECT_TRUE(showsImage(menu_->getSoundItem()->normalSprite(), "menuItems/sound_off.png"));
  EXPECT_EQ(journalCount("stopAllEffects"), stops) << "the effect already playing goes on";
  EXPECT_EQ(Utils::playSound("click_01.mp3"), 0u);

  tap(centreOf(menu_->getSoundItem()));
  EXPECT_TRUE(Settings::isSoundEnabled());
  EXPECT_TRUE(showsImage(menu_->getSoundItem()->normalSprite(), "menuItems/sound_on.png"));
}

TEST_F(MenuSwitchesTest, MusicButtonStopsEverythingAndStartsTheMusicAgain) {
  openMenu();
  Utils::playBackgroundMusic("background_music.mp3");
  ASSERT_TRUE(engine::AudioEngine::instance().isMusicPlaying());
  EXPECT_TRUE(showsImage(menu_->getMusicItem()->normalSprite(), "menuItems/music_on.png"));
  const size_t effectStops = journalCount("stopAllEffects");

  tap(centreOf(menu_->getMusicItem()));
  EXPECT_FALSE(Settings::isMusicEnabled());
  EXPECT_FALSE(engine::AudioEngine::instance().isMusicPlaying());
  // Exactly one more stop: unlike the sound button, this one also cuts off the effects that are
  // playing.
  EXPECT_EQ(journalCount("stopAllEffects"), effectStops + 1);
  EXPECT_TRUE(showsImage(menu_->getMusicItem()->normalSprite(), "menuItems/music_off.png"));

  tap(centreOf(menu_->getMusicItem()));
  EXPECT_TRUE(Settings::isMusicEnabled());
  EXPECT_TRUE(engine::AudioEngine::instance().isMusicPlaying());
  EXPECT_TRUE(showsImage(menu_->getMusicItem()->normalSprite(), "menuItems/music_on.png"));
}

TEST_F(MenuSwitchesTest, LanguageButtonSwitchesTablesAndAnnouncesEachChange) {
  openMenu();
  int notifications = 0;
  engine::NotificationHub::instance().addObserver(this, LocalizationManager::kChangeLanguageNotification,
                                                  [&](engine::RefCounted*) { ++notifications; });
  EXPECT_TRUE(showsImage(menu_->getLanguageItem()->normalSprite(), "menuItems/eng.png"));

  tap(centreOf(menu_->getLanguageItem()));
  EXPECT_EQ(notifications, 1);
  EXPECT_EQ(Settings::getCurrentLocal(), Local::Russian);
  // Looks up a string as well as the setting, since the setting could change while the old table
  // stayed loaded.
  EXPECT_EQ(LocalizationManager::getInstanse()->getStringForKey("game_resourses_sound_number_path"), "ru/numbers/");
  EXPECT_TRUE(showsImage(menu_->getLanguageItem()->normalSprite(), "menuItems/ru.png"));

  tap(centreOf(menu_->getLanguageItem()));
  EXPECT_EQ(notifications, 2);
  EXPECT_EQ(LocalizationManager::getInstanse()->getStringForKey("game_resourses_sound_number_path"), "en/numbers/");
  EXPECT_TRUE(showsImage(menu_->getLanguageItem()->normalSprite(), "menuItems/eng.png"));
}

TEST_F(MenuSwitchesTest, LanguageButtonShowsTheTableInForceOnARussianDevicesFirstStart) {
  // SetUp() has already made an engine with the English locale. The new value takes effect because
  // openMenu() makes another engine, which is given locale_.
  locale_ = "ru_RU.UTF-8";
  openMenu();
  ASSERT_EQ(LocalizationManager::getInstanse()->getStringForKey("game_resourses_sound_path"), "ru/names/");
  EXPECT_TRUE(showsImage(menu_->getLanguageItem()->normalSprite(), "menuItems/ru.png"));

  tap(centreOf(menu_->getLanguageItem()));
  EXPECT_EQ(LocalizationManager::getInstanse()->getStringForKey("game_resourses_sound_path"), "en/names/");
  EXPECT_TRUE(showsImage(menu_->getLanguageItem()->normalSprite(), "menuItems/eng.png"))
      << "the first press visibly switches";
}

}  // namespace
