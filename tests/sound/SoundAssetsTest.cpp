// Checks the generated sounds as the game will play them: every clip the catalogue and the dots
// can ask for exists in both languages, decodes through SDL2_mixer, speaks for a plausible time
// and as loud as the others; the click is short and soft; the music loops seamlessly under the
// voices. Skips when the asset tree has not been generated.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/sound/SoundClip.h"
#include "tools/assetgen/Catalogue.h"

namespace {

namespace fs = std::filesystem;
using soundtest::SoundClip;

const fs::path kAssetRoot = DOTGAME_TEST_ASSET_ROOT;
const fs::path kSourceRoot = DOTGAME_TEST_SOURCE_ROOT;
const fs::path kSounds = kAssetRoot / "sounds";
const char* const kLanguages[] = {"en", "ru"};
constexpr int kHighestDot = 29;
// The game plays music at 0.2 of full volume.
const double kMusicVolumeDb = 20.0 * std::log10(0.2);

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The non-empty sound names of the committed catalogue, spelled exactly as the game looks
// them up ("cement _mixer" and "UFO" included).
std::vector<std::string> catalogueSoundNames() {
  assetgen::Catalogue catalogue;
  EXPECT_TRUE(catalogue.load((kSourceRoot / "assets/catalogue.tsv").string(),
                             (kSourceRoot / "assets/pictures/art-sources.tsv").string()));
  std::vector<std::string> names;
  for (const assetgen::Picture& picture : catalogue.pictures())
    if (!picture.sound.empty()) names.push_back(picture.sound);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

struct Clip {
  std::string path;  // relative to the sounds folder
  double seconds = 0;
  double loudnessDb = 0;
  double peakDb = 0;
  double leadingSilence = 0;
  double trailingSilence = 0;
};

class SoundAssets : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!fs::is_directory(kSounds)) return;
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    mixerOpen_ = SDL_Init(SDL_INIT_AUDIO) == 0 && Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) == 0;
    if (!mixerOpen_) return;
    // Decoded once for all the checks: every clip a dot or a finished picture can ask for.
    const std::vector<std::string> names = catalogueSoundNames();
    for (const char* language : kLanguages) {
      std::vector<std::string> wanted;
      for (const std::string& name : names) wanted.push_back(std::string(language) + "/names/" + name + ".mp3");
      for (int n = 1; n <= kHighestDot; ++n)
        wanted.push_back(std::string(language) + "/numbers/" + std::to_string(n) + ".mp3");
      for (const std::string& path : wanted) {
        std::optional<SoundClip> decoded = SoundClip::load((kSounds / path).string());
        if (!decoded) {
          missing_.push_back(path);
          continue;
        }
        clips_.push_back({path, decoded->seconds(), decoded->voicedLoudnessDb(), decoded->peakDb(),
                          decoded->leadingSilenceSeconds(), decoded->trailingSilenceSeconds()});
      }
    }
  }

  static void TearDownTestSuite() {
    if (mixerOpen_) Mix_CloseAudio();
    SDL_Quit();
  }

  void SetUp() override {
    if (!fs::is_directory(kSounds))
      GTEST_SKIP() << "no generated sounds at " << kSounds << " (build the 'sounds' target first)";
    ASSERT_TRUE(mixerOpen_) << "SDL2_mixer could not open the dummy audio device: " << Mix_GetError();
  }

  static double medianVoiceLoudness() {
    std::vector<double> values;
    for (const Clip& clip : clips_) values.push_back(clip.loudnessDb);
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
    return values[values.size() / 2];
  }

  static inline bool mixerOpen_ = false;
  static inline std::vector<Clip> clips_;
  static inline std::vector<std::string> missing_;
};

TEST_F(SoundAssets, EveryNameAndNumberHasADecodableClipOfSpeakingLength) {
  EXPECT_TRUE(missing_.empty()) << "missing or undecodable: " << ::testing::PrintToString(missing_);
  ASSERT_EQ(clips_.size() + missing_.size(), 2 * (catalogueSoundNames().size() + kHighestDot));
  for (const Clip& clip : clips_) {
    EXPECT_GE(clip.seconds, 0.2) << clip.path << " is too short to be a word";
    EXPECT_LE(clip.seconds, 2.5) << clip.path << " is too long for a name or number";
  }
}

// A tapped dot speaks at once, and no word stops dead: every clip starts within 0.1 s and ends
// after its last sound has died away, with at least 60 ms of silence; none is clipped.
TEST_F(SoundAssets, EveryClipStartsAndEndsInSilenceUnclipped) {
  ASSERT_FALSE(clips_.empty());
  const Clip* latest = &clips_.front();
  const Clip* shortest = &clips_.front();
  for (const Clip& clip : clips_) {
    EXPECT_LE(clip.leadingSilence, 0.1) << clip.path << " starts with silence";
    EXPECT_GE(clip.trailingSilence, 0.06) << clip.path << " ends inside its last sound";
    EXPECT_LE(clip.trailingSilence, 0.25) << clip.path << " ends with a long silence";
    EXPECT_LT(clip.peakDb, -0.1) << clip.path << " is clipped";
    if (clip.leadingSilence > latest->leadingSilence) latest = &clip;
    if (clip.trailingSilence < shortest->trailingSilence) shortest = &clip;
  }
  std::printf("voice silence: at most %.2f s before the word (%s), at least %.2f s after it (%s)\n",
              latest->leadingSilence, latest->path.c_str(), shortest->trailingSilence, shortest->path.c_str());
}

TEST_F(SoundAssets, ClipsAreEquallyLoud) {
  ASSERT_FALSE(clips_.empty());
  auto [quietest, loudest] = std::minmax_element(
      clips_.begin(), clips_.end(), [](const Clip& a, const Clip& b) { return a.loudnessDb < b.loudnessDb; });
  const double spread = loudest->loudnessDb - quietest->loudnessDb;
  RecordProperty("loudness_spread_db", std::to_string(spread));
  std::printf("voice loudness %.2f dB (%s) to %.2f dB (%s), spread %.2f dB over %zu clips\n", quietest->loudnessDb,
              quietest->path.c_str(), loudest->loudnessDb, loudest->path.c_str(), spread, clips_.size());
  EXPECT_LE(spread, 3.0) << quietest->path << " is much quieter than " << loudest->path;
}

TEST_F(SoundAssets, ClickIsShortSoftAndStartsAndEndsInSilence) {
  std::optional<SoundClip> click = SoundClip::load((kSounds / "click_01.mp3").string());
  ASSERT_TRUE(click.has_value());
  EXPECT_GT(click->seconds(), 0.01);
  EXPECT_LT(click->seconds(), 0.08);
  EXPECT_GT(click->peakDb(), -30.0) << "the click is inaudible";
  EXPECT_LT(click->peakDb(), -3.0) << "the click should be soft, not a full-scale snap";
  // A sample far from zero at either end is itself a click on top of the click.
  for (int c = 0; c < click->channels(); ++c) {
    EXPECT_LT(std::fabs(click->sample(0, c)), 0.02f);
    EXPECT_LT(std::fabs(click->sample(click->frames() - 1, c)), 0.02f);
  }
}

TEST_F(SoundAssets, MusicLoopsWithoutAJumpAndSitsUnderTheVoices) {
  std::optional<SoundClip> music = SoundClip::load((kSounds / "background_music.mp3").string());
  ASSERT_TRUE(music.has_value());
  EXPECT_GT(music->seconds(), 40.0);
  EXPECT_LT(music->seconds(), 90.0);

  // Where the loop wraps, the step from the last sample to the first must look like the steps
  // next to it: a cut shows as a step far larger than the waveform takes around it, even where
  // the tune is quiet.
  const std::size_t last = music->frames() - 1;
  const std::size_t around = static_cast<std::size_t>(music->rate() / 200);  // 5 ms each side
  for (int c = 0; c < music->channels(); ++c) {
    float nearby = 0;
    for (std::size_t i = 1; i < around; ++i) {
      nearby = std::max(nearby, std::fabs(music->sample(i, c) - music->sample(i - 1, c)));
      nearby = std::max(nearby, std::fabs(music->sample(last - i + 1, c) - music->sample(last - i, c)));
    }
    const float jump = std::fabs(music->sample(0, c) - music->sample(last, c));
    EXPECT_LE(jump, 2.0f * nearby) << "channel " << c << " jumps by " << jump
                                   << " at the loop point, where neighbouring samples step by at most " << nearby;
  }
  // Nor may the level step: the last and the first half second match within 3 dB.
  auto rms = [&](std::size_t from, std::size_t count) {
    double sum = 0;
    for (std::size_t f = from; f < from + count; ++f)
      for (int c = 0; c < music->channels(); ++c) sum += music->sample(f, c) * music->sample(f, c);
    return 10.0 * std::log10(sum / static_cast<double>(count * static_cast<std::size_t>(music->channels())));
  };
  const std::size_t half = static_cast<std::size_t>(music->rate() / 2);
  EXPECT_NEAR(rms(music->frames() - half, half), rms(0, half), 3.0);

  // At the game's music volume the tune must stay well below the spoken words.
  ASSERT_FALSE(clips_.empty());
  const double heard = music->voicedLoudnessDb() + kMusicVolumeDb;
  EXPECT_LT(heard, medianVoiceLoudness() - 6.0) << "music at volume 0.2 would drown the voices";
  EXPECT_GT(heard, medianVoiceLoudness() - 24.0) << "music at volume 0.2 would be barely audible";
}

// The string tables name the sound folders: their prefixes, put in front of a name and searched
// under "sounds" as the game does, must reach the generated clips.
TEST_F(SoundAssets, StringTablePrefixesReachTheClips) {
  for (const char* language : kLanguages) {
    const fs::path table = kAssetRoot / "json" / (std::string(language) + ".json");
    if (!fs::exists(table)) GTEST_SKIP() << "no string table at " << table;
    rapidjson::Document document;
    document.Parse(readText(table).c_str());
    ASSERT_TRUE(document.IsObject()) << table;
    ASSERT_TRUE(document.HasMember("game_resourses_sound_path")) << table;
    ASSERT_TRUE(document.HasMember("game_resourses_sound_number_path")) << table;
    const std::string names = document["game_resourses_sound_path"].GetString();
    const std::string numbers = document["game_resourses_sound_number_path"].GetString();
    EXPECT_TRUE(fs::is_regular_file(kSounds / (names + "whale.mp3"))) << language << ": " << names;
    EXPECT_TRUE(fs::is_regular_file(kSounds / (numbers + "7.mp3"))) << language << ": " << numbers;
  }
}

}  // namespace
