#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ads/AdManager.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/Mixer.h"
#include "audio/AudioManager.h"
#include "audio/MusicPlayer.h"
#include "audio/GameSounds.h"
#include "render/themes/ThemeArt.h"
#include "tests/support/AdTestUtil.h"
#include "tests/support/TestGame.h"

using testsupport::TestGame;
using testsupport::TestGameOptions;

namespace {

constexpr int kRate = 48000;

// The real game, headless, with its synthesized effects and music playing through a mixer
// whose output the test reads.
class MixedGame {
public:
  explicit MixedGame(TestGameOptions options = {}) {
    engine::AudioSource::SetBackend(&mixer);
    game = std::make_unique<TestGame>(std::move(options));
    GameSounds::Install(*AudioManager::instance, kRate);
    MusicPlayer::instance->makeClip = [](int theme) {
      return GameSounds::MakeMusic(theme, ArtOf(ThemeType(theme)).music, kRate);
    };
  }
  ~MixedGame() {
    game.reset();
    engine::AudioSource::SetBackend(nullptr);
  }
  // Game frames with the mix of each frame's time; the loudest sample heard.
  float Play(int frames) {
    float peak = 0.0f;
    std::vector<float> out(size_t(kRate / 60) * engine::Mixer::kChannels);
    for (int f = 0; f < frames; ++f) {
      game->Frames(1);
      mixer.Mix(out.data(), kRate / 60);
      for (float s : out) peak = std::max(peak, std::fabs(s));
    }
    return peak;
  }

  engine::Mixer mixer{kRate};
  std::unique_ptr<TestGame> game;
};

}  // namespace

// Every effect at once, twice over, on the music: far more than full scale summed, yet the
// mix stays under it.
TEST(Mix, TheLoudestPileUpOfEffectsNeverReachesFullScale) {
  MixedGame g;
  g.mixer.SetMasterVolume(1.0f);
  g.Play(60);  // the music glides in
  AudioManager& audio = *AudioManager::instance;
  float summed = 0.0f;
  for (int round = 0; round < 2; ++round)
    for (int t = 0; t < kAudioTypeCount; ++t) {
      audio.PlayClip(AudioType(t));
      const AudioData* clip = audio.Find(AudioType(t));
      float clipPeak = 0.0f;
      for (float s : clip->clip->samples()) clipPeak = std::max(clipPeak, std::fabs(s));
      summed += clipPeak * clip->volume;
    }
  ASSERT_GT(summed, 2.0f) << "the pile-up would clip without the limiter";
  const float peak = g.Play(120);
  EXPECT_LE(peak, engine::Mixer::kCeiling);
  EXPECT_LT(peak, 1.0f);
  EXPECT_GT(peak, 0.6f) << "the limiter turns a pile-up down, not off";
  // Once it has passed, quiet sounds come through at their own level again.
  g.Play(180);
  const float alone = g.Play(30);
  EXPECT_GT(alone, 0.0f) << "the music plays on";
  EXPECT_LT(alone, 0.6f);
}

// Under a full-screen ad the game is silent: the music is cut and effects, playing or new,
// are not heard; afterwards the music comes back.
TEST(Mix, EveryFullScreenAdIsHeardInSilenceAndTheMusicComesBackAfter) {
  for (const bool video : {false, true}) {
    SCOPED_TRACE(video ? "rewarded video" : "interstitial");
    MixedGame g(adtest::AdGame());
    g.Play(90);
    AdManager& ads = *AdManager::instance;
    ASSERT_TRUE(video ? ads.isRewardBasedVideoLoaded() : ads.isInterstitialLoaded());
    AudioManager::instance->PlayClip(AudioType::Explode);
    ASSERT_GT(g.Play(2), 0.05f) << "music and a blast before the ad";
    if (video) ads.ShowRewardBasedVideo();
    else ads.ShowInterstitial();
    ASSERT_TRUE(ads.isAdOnScreen());
    g.Play(1);  // the frame the ad opens on
    float under = 0.0f;
    for (int f = 0; f < 40 && ads.isAdOnScreen(); ++f) {
      AudioManager::instance->PlayClip(AudioType::Merge1);
      under = std::max(under, g.Play(1));
    }
    EXPECT_EQ(under, 0.0f);
    ASSERT_TRUE(g.game->RunUntil([&] { return !ads.isAdOnScreen(); }, 10.0));
    g.Play(60);
    EXPECT_GT(g.Play(30), 0.0f) << "the music is back";
  }
}
