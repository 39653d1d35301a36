/*
 * Checks how a single dot and a revealed picture answer taps, pulse and speak, without a game page
 * around them. Each test puts one node on the stage, sends touches and advances the engine's time
 * with runFor. The outcome is read from the audio journal, the count of running actions and the
 * node's scale. Times add up within a test, so changing one runFor shifts every later check in it.
 */
#include <gtest/gtest.h>

#include "GameTestEnvironment.h"
#include "MainImage.h"
#include "Settings.h"
#include "TrazelPoint.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/scene/Layer.h"

using engine::TouchPhase;

namespace {

// The files of the effects played so far, in order.
std::vector<std::string> effectsPlayed() {
  // The journal is not cleared between taps, so a later expectation lists the earlier effects as
  // well. Other audio operations are left out.
  std::vector<std::string> files;
  for (const engine::AudioJournalEntry& entry : engine::AudioEngine::instance().journal()) {
    if (std::string(entry.operation) == "playEffect") files.push_back(entry.file);
  }
  return files;
}

}  // namespace

class DotAndPicture : public GameTestEnvironment {
 protected:
  void SetUp() override {
    GameTestEnvironment::SetUp();
    addDotAssets();
    copyStringTables();
    // The only spoken files added here: number 7 for the dot that addDot makes, and the whale for
    // the picture.
    addSounds({"sounds/en/numbers/7.mp3", "sounds/en/names/whale.mp3"});
    startEngine(1366, 768);
  }

  // The expected rectangles and the tap points in the tests rest on this centre, (300, 300).
  TrazelPoint* addDot() {
    TrazelPoint* dot = TrazelPoint::create(300, 300, 7);
    stage_->addChild(dot, 2);
    return dot;
  }

  void tap(float x, float y) {
    touch(TouchPhase::Began, x, y);
    touch(TouchPhase::Ended, x, y);
  }
};

TEST_F(DotAndPicture, aDotIsBuiltAroundItsCentre) {
  TrazelPoint* dot = addDot();
  EXPECT_EQ(dot->contentSize(), engine::Size(36, 42));  // 0.6 and 0.7 of the 60 x 60 disc
  // The origin of this rectangle is the dot's centre, not a corner. The bounding box starts half a
  // size lower: 300 - 18 = 282 and 300 - 21 = 279.
  EXPECT_EQ(dot->getRectOfNumber(), engine::Rect(300, 300, 36, 42));
  EXPECT_EQ(dot->boundingBox(), engine::Rect(282, 279, 36, 42));
  engine::Node* disc = dot->childByTag(TrazelPoint::kBlueDiscTag);
  ASSERT_NE(disc, nullptr);
  EXPECT_EQ(disc->position(), engine::Vec2(18, 21));
  EXPECT_FLOAT_EQ(disc->scale(), 0.5f);
  EXPECT_FALSE(dot->isCheck());
  EXPECT_FALSE(dot->isFlashing());
}

TEST_F(DotAndPicture, aTapSpeaksTheNumberAndPulsesWhetherMarkedOrNot) {
  TrazelPoint* dot = addDot();
  tap(100, 100);  // elsewhere
  EXPECT_TRUE(effectsPlayed().empty());

  tap(290, 285);  // inside the bounding box, outside the tracing reach
  EXPECT_EQ(effectsPlayed(), (std::vector<std::string>{"sounds/en/numbers/7.mp3"}));
  EXPECT_EQ(dot->numberOfRunningActions(), 1);
  runFor(0.6);
  EXPECT_FLOAT_EQ(dot->scale(), 0.9f);  // the pulse rests at 0.9

  // Marking removes the blue disc and plays the click, which is why the click stands between the
  // two spoken numbers below.
  dot->setCheck();
  EXPECT_TRUE(dot->isCheck());
  EXPECT_EQ(dot->childByTag(TrazelPoint::kBlueDiscTag), nullptr);
  EXPECT_EQ(dot->children().front()->localZOrder(), 0);  // the purple disc, under the number
  tap(300, 300);
  EXPECT_EQ(effectsPlayed(), (std::vector<std::string>{"sounds/en/numbers/7.mp3", "sounds/click_01.mp3",
                                                       "sounds/en/numbers/7.mp3"}));
  EXPECT_TRUE(dot->isCheck());
}

TEST_F(DotAndPicture, burstsComeEveryThreeSecondsAndGiveWayToATapPulse) {
  TrazelPoint* dot = addDot();
  dot->flashColors();
  // Just short of the three seconds: the first burst does not start at once with flashColors().
  runFor(2.95);
  EXPECT_EQ(dot->numberOfRunningActions(), 0);
  runFor(0.1);
  EXPECT_EQ(dot->numberOfRunningActions(), 1);  // the first burst, 2.1 s
  EXPECT_TRUE(engine_->movesOnlySlowly()) << "the burst may be drawn at a lower frame rate";
  // 5.25 s in all: the burst that began at 3 s and lasts 2.1 s ended at about 5.1 s.
  runFor(2.2);
  EXPECT_EQ(dot->numberOfRunningActions(), 0);
  EXPECT_NEAR(dot->scale(), 1.0f, 1e-4);

  // A tap pulse running when the second burst is due (at 6 s) makes it skip that burst.
  runFor(0.4);  // 5.65 s
  tap(300, 300);
  runFor(0.05);
  EXPECT_EQ(dot->numberOfRunningActions(), 1);
  EXPECT_FALSE(engine_->movesOnlySlowly()) << "a tap's answer runs at the full frame rate";
  runFor(0.6);  // 6.33 s: the pulse (5.67 s to 6.27 s) is over, the burst was skipped
  EXPECT_EQ(dot->numberOfRunningActions(), 0);
  EXPECT_FLOAT_EQ(dot->scale(), 0.9f);
  runFor(2.75);  // 9.08 s: the third burst, from 0.9
  EXPECT_EQ(dot->numberOfRunningActions(), 1);
  // The skipped burst left the scale where the tap pulse rests, so anything above 0.9 shows that
  // this burst is growing the dot.
  EXPECT_GT(dot->scale(), 0.9f);
}

TEST_F(DotAndPicture, markingDuringABurstLetsItFinishAndEndsThePulsing) {
  TrazelPoint* dot = addDot();
  dot->flashColors();
  // Half a second into the first burst, which runs from 3 s to about 5.1 s.
  runFor(3.5);
  ASSERT_EQ(dot->numberOfRunningActions(), 1);
  dot->setCheck();
  EXPECT_FALSE(dot->isFlashing());
  EXPECT_EQ(dot->numberOfRunningActions(), 1);
  // 5.2 s in all, just past the burst's end; it was not cut short, so the scale is back at 1.
  runFor(1.7);
  EXPECT_EQ(dot->numberOfRunningActions(), 0);
  EXPECT_NEAR(dot->scale(), 1.0f, 1e-4);
  // 9.2 s in all: bursts would have been due at 6 s and 9 s, and the second would still be running
  // now.
  runFor(4.0);
  EXPECT_EQ(dot->numberOfRunningActions(), 0);
}

TEST_F(DotAndPicture, aRevealedPictureSpeaksOnAWholeTapOnlyAndNotDuringItsPulse) {
  writePicture("medium/items_sealife/item_whale.png", 200, 100);
  MainImage* picture = MainImage::createWithFileName("items_sealife/item_whale.png", "whale");
  ASSERT_NE(picture, nullptr);
  picture->setScale(0.9f);
  picture->setPosition(683, 384);  // drawn 180 x 90: x 593..773, y 339..429
  stage_->addChild(picture);

  tap(683, 384);
  EXPECT_TRUE(effectsPlayed().empty()) << "not revealed yet";

  // Until this call the picture ignores taps, as the one above showed.
  picture->createEventListener();
  touch(TouchPhase::Began, 683, 384);
  // Both halves of a tap must lie on the picture: x = 900 is past its right edge at 773, and x =
  // 500 is short of its left edge at 593.
  touch(TouchPhase::Ended, 900, 384);  // ends off the picture
  touch(TouchPhase::Began, 500, 384);  // begins off it
  touch(TouchPhase::Ended, 683, 384);
  EXPECT_TRUE(effectsPlayed().empty());
  EXPECT_EQ(picture->numberOfRunningActions(), 0);

  tap(593.5f, 339.5f);  // the very corner counts
  EXPECT_EQ(effectsPlayed().size(), 1u);
  EXPECT_EQ(effectsPlayed().back(), "sounds/en/names/whale.mp3");
  runFor(0.3);
  tap(683, 384);  // during the 0.6 s pulse
  EXPECT_EQ(effectsPlayed().size(), 1u);
  // 0.7 s after the tap that was answered, so its 0.6 s pulse is over. The refused tap at 0.3 s
  // did not start a new one.
  runFor(0.4);
  tap(683, 384);
  EXPECT_EQ(effectsPlayed().size(), 2u);

  // Lets the last pulse run out first; otherwise the silence below could come from the pulse and
  // not from the setting.
  runFor(0.7);
  Settings::setSoundEnabled(false);
  tap(683, 384);
  EXPECT_EQ(effectsPlayed().size(), 2u);
  EXPECT_EQ(picture->numberOfRunningActions(), 1);  // it still pulses
}

TEST_F(DotAndPicture, aPictureWithoutANameOnlyPulses) {
  writePicture("medium/item_kitchen/item_ladle.png", 200, 100);
  MainImage* picture = MainImage::createWithFileName("item_kitchen/item_ladle.png", "");
  ASSERT_NE(picture, nullptr);
  picture->setPosition(683, 384);
  stage_->addChild(picture);
  picture->createEventListener();
  // Cleared just before the tap, so the journal holds nothing from building the picture.
  engine::logClearJournal();
  tap(683, 384);
  EXPECT_TRUE(effectsPlayed().empty());
  EXPECT_EQ(picture->numberOfRunningActions(), 1);
  EXPECT_EQ(engine::logErrorCount(), 0);  // no request for a file named ".mp3"
}
