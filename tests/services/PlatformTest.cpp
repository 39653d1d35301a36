/*
 * Checks which device language is derived from the locale, and how the calendar and wall clocks
 * move while an engine runs frames. The fixture holds a single engine, and Platform's static calls
 * answer for the engine that is alive, so a test that needs other backends destroys the old engine
 * before building the next. The last test also dumps the state and starts a second engine on the
 * same directory, to show what outlives a run.
 */
#include "engine/base/JsonWriter.h"
#include "engine/platform/Platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <rapidjson/document.h>

#include "engine/app/Engine.h"
#include "engine/backends/Backends.h"
#include "engine/platform/Clock.h"
#include "engine/render/RenderBackend.h"
#include "engine/base/Log.h"
#include "engine/files/FileSystem.h"
#include "engine/storage/KeyValueStore.h"
#include "tests/services/TempDir.h"

using engine::Platform;

namespace {

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The environment belongs to the whole process and is inherited from the shell, so a LANG set
    // on the developer's machine would otherwise decide the cases that expect the default "en".
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
    engine_ = std::make_unique<engine::Engine>();
  }
  void TearDown() override {
    engine_.reset();
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
  }
  std::unique_ptr<engine::Engine> engine_;
};

TEST_F(PlatformTest, DeviceLanguageComesFromTheFirstLocaleThatIsSet) {
  struct Case {
    const char* given;  // setLocale
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* language;
  };
  // The first source that isn't empty decides alone: with de, ru and fr in the three variables the
  // answer is "de", and POSIX in LC_ALL gives "en" although LANG says ru_RU. The language is the
  // lowercased part before "_", "-" or "@".
  const Case cases[] = {
      {"", nullptr, nullptr, nullptr, "en"},
      {"ru_RU.UTF-8", "de_DE.UTF-8", nullptr, nullptr, "ru"},
      {"", "de_DE.UTF-8", "ru_RU.UTF-8", "fr_FR", "de"},
      {"", "", "ru_RU.UTF-8", "fr_FR", "ru"},  // an empty variable counts as unset
      {"", nullptr, nullptr, "RU_ru", "ru"},
      {"", nullptr, nullptr, "C", "en"},
      {"", nullptr, nullptr, "C.UTF-8", "en"},
      {"", "POSIX", nullptr, "ru_RU", "en"},
      {"pt-BR", nullptr, nullptr, nullptr, "pt"},
      {"sr@latin", nullptr, nullptr, nullptr, "sr"},
  };
  for (const Case& c : cases) {
    // A null pointer can't be appended to a std::string, so an unset variable is shown as "-",
    // which also tells it from an empty one.
    SCOPED_TRACE(std::string(c.given) + " / " + (c.lcAll ? c.lcAll : "-") + " / " +
                 (c.lcMessages ? c.lcMessages : "-") + " / " + (c.lang ? c.lang : "-"));
    // Null goes to unsetenv because setenv needs a string. The 1 overwrites the value left by the
    // previous case.
    auto set = [](const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); };
    set("LC_ALL", c.lcAll);
    set("LC_MESSAGES", c.lcMessages);
    set("LANG", c.lang);
    // An empty string takes back the locale of the case before; without that, "ru" from the second
    // case would hide the third case's LC_ALL.
    Platform::setLocale(c.given);
    EXPECT_EQ(Platform::deviceLanguage(), c.language);
  }
}

// The clock comes with the backends: the machine's (a window's run), which frames do not move,
// or a FrameClock, which only frames move, without drift and never backwards.
TEST_F(PlatformTest, FrameClockAdvancesOnlyWithFrameTime) {
  // Assigning a new engine directly would construct it while the old one still exists, so the old
  // one goes first.
  engine_.reset();
  engine::Backends desktopLike = engine::backends::headless(nullptr);
  desktopLike.clock = std::make_unique<engine::SystemClock>();
  engine_ = std::make_unique<engine::Engine>(std::move(desktopLike));
  std::time_t before = std::time(nullptr);
  EXPECT_GE(Platform::calendarSeconds(), before);
  EXPECT_LE(Platform::calendarSeconds(), before + 2);
  EXPECT_NEAR(static_cast<double>(Platform::wallClockMicros()) / 1e6, static_cast<double>(before), 2.0);
  // Had these 100 s moved the clock, the next reading would lie far beyond the one second allowed.
  engine_->frame(100);  // no effect on the system clock
  EXPECT_LE(Platform::calendarSeconds(), std::time(nullptr) + 1);

  engine_.reset();
  engine_ = std::make_unique<engine::Engine>(engine::backends::headless(nullptr, 1700000000));
  EXPECT_EQ(Platform::calendarSeconds(), 1700000000);
  EXPECT_EQ(Platform::wallClockMicros(), 1700000000LL * 1000000);
  // 59 steps come to about 0.983 s, and the calendar shows only whole seconds that have passed.
  for (int i = 0; i < 59; ++i) engine_->frame(1.0 / 60);
  EXPECT_EQ(Platform::calendarSeconds(), 1700000000) << "59 frames are not yet a second";
  engine_->frame(1.0 / 60);
  EXPECT_EQ(Platform::calendarSeconds(), 1700000001);
  EXPECT_NEAR(static_cast<double>(Platform::wallClockMicros() - 1700000000LL * 1000000), 1e6, 1.0)
      << "1/60 s steps add up without drift";

  engine::FrameClock clock(0);
  engine::logSetEchoToStderr(false);
  clock.advance(-5);  // misuse: refused
  engine::logSetEchoToStderr(true);
  EXPECT_EQ(clock.calendarSeconds(), 0);
}

// The headless engine's clocks start at its epoch and are derived from the frames run, so whole
// seconds of frames land on whole seconds; the store and the locale belong to the engine too.
TEST_F(PlatformTest, HeadlessEngineDrivesTheClockFromItsFrames) {
  TempDir dir;
  engine_.reset();
  engine_ = std::make_unique<engine::Engine>(engine::backends::headless(nullptr, 1000));
  engine::FileSystem::instance().setWritableDir(dir.path());
  Platform::setLocale("ru_RU.UTF-8");
  EXPECT_EQ(Platform::deviceLanguage(), "ru");
  // 179 / 60 is about 2.98 s, so from the epoch 1000 the calendar still reads 1002.
  for (int i = 0; i < 179; ++i) engine_->frame(1.0 / 60);
  EXPECT_EQ(Platform::calendarSeconds(), 1002) << "179 frames are not yet 3 s";
  engine_->frame(1.0 / 60);
  EXPECT_EQ(Platform::calendarSeconds(), 1003) << "frame 180 is exactly 3 s";
  EXPECT_EQ(engine_->time(), 3.0) << "and so is the engine's own frame time";
  EXPECT_EQ(Platform::wallClockMicros(), 1003000000);
  // Two steps of 0.75 s take 1003 to 1004.5: the calendar drops the half second, the microseconds
  // keep it.
  engine_->frame(0.75);
  engine_->frame(0.75);
  EXPECT_EQ(Platform::calendarSeconds(), 1004);
  EXPECT_EQ(Platform::wallClockMicros(), 1004500000);

  engine::KeyValueStore::instance().setInt("key_setting_language", 1);
  engine::JsonWriter writer;
  engine_->writeState(writer);
  rapidjson::Document state;
  state.Parse(writer.text().data());
  ASSERT_TRUE(state.IsObject());
  EXPECT_EQ(state["store"]["key_setting_language"].GetInt(), 1);
  EXPECT_STREQ(state["audio"]["backend"].GetString(), "headless");
  EXPECT_TRUE(state["http"].IsArray());
  EXPECT_TRUE(state["webViews"].IsArray());

  // The store went to the file: the next run reads it back.
  engine_.reset();
  engine_ = std::make_unique<engine::Engine>();
  engine::FileSystem::instance().setWritableDir(dir.path());
  EXPECT_EQ(engine::KeyValueStore::instance().getInt("key_setting_language", 0), 1);
  // The locale set above went with its engine and SetUp cleared the variables, so the default is
  // left.
  EXPECT_EQ(Platform::deviceLanguage(), "en") << "the locale was the first run's";
}

}  // namespace
