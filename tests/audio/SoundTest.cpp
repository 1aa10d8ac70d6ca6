/*
 * Measures the synthesized game sounds from their samples and checks how the pitch of merges
 * climbs. Two tests take clips straight from GameSounds::Make and look at length, peak and zero
 * crossings, with no mixer involved. The third installs a MergeChainAudio through the static
 * SetBackend, plays clips through a source and reads the chain count after each play. That backend
 * is a local object, so it has to be uninstalled before the test returns.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/scene/GameObject.h"
#include "engine/audio/Mixer.h"
#include "core/AudioType.h"
#include "audio/GameSounds.h"
#include "game/MergeChainAudio.h"
#include "tests/support/EngineFixture.h"

namespace {

// Crossings of zero per second over a stretch of a clip: the pitch the ear hears for these
// tonal sounds.
float CrossingRate(const engine::AudioClip& clip, float from, float to) {
  const auto& s = clip.samples();
  const size_t a = size_t(from * float(clip.sampleRate())), b = std::min(s.size(), size_t(to * float(clip.sampleRate())));
  int crossings = 0;
  for (size_t i = a + 1; i < b; ++i)
    if ((s[i - 1] < 0.0f) != (s[i] < 0.0f)) ++crossings;
  // A full cycle crosses zero twice, hence the half: 132 crossings between 0.1 s and 0.25 s give
  // 132 / 0.15 / 2 = 440. The divisor is the requested stretch, so a clip that ends before `to`
  // reads too low.
  return float(crossings) / (to - from) / 2.0f;
}

TEST(GameSounds, EveryTypeHasAnAudibleBoundedClip) {
  for (int t = 0; t < kAudioTypeCount; ++t) {
    SCOPED_TRACE(t);
    auto clip = GameSounds::Make(AudioType(t));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->sampleRate(), 48000);
    EXPECT_GE(clip->length(), 0.05f);
    EXPECT_LE(clip->length(), 2.0f);
    float peak = 0.0f;
    for (float s : clip->samples()) {
      ASSERT_TRUE(std::isfinite(s));
      peak = std::max(peak, std::fabs(s));
    }
    EXPECT_GT(peak, 0.3f);
    EXPECT_LE(peak, 0.81f);
    // No click at the end: the last samples fade to nothing.
    EXPECT_LT(std::fabs(clip->samples().back()), 0.02f);
  }
}

TEST(GameSounds, MergeVariantsClimbAndTheStingersGoOppositeWays) {
  float previous = 0.0f;
  for (AudioType t : {AudioType::Merge1, AudioType::Merge2, AudioType::Merge3, AudioType::Merge4}) {
    const float rate = CrossingRate(*GameSounds::Make(t), 0.1f, 0.25f);
    // With previous at 0 the first merge just needs some crossings; each later one must be over
    // 10% higher.
    EXPECT_GT(rate, previous * 1.1f);
    previous = rate;
  }
  auto start = GameSounds::Make(AudioType::GameStart);
  auto over = GameSounds::Make(AudioType::GameOver);
  EXPECT_GT(CrossingRate(*start, 0.4f, 0.5f), CrossingRate(*start, 0.02f, 0.1f));
  EXPECT_LT(CrossingRate(*over, 0.65f, 0.8f), CrossingRate(*over, 0.02f, 0.15f));
}

class MergeChainTest : public testsupport::EngineFixture {};

TEST_F(MergeChainTest, MergesInQuickSuccessionRiseAndAPauseStartsOver) {
  engine::Mixer mixer;
  MergeChainAudio chain(mixer, *engine);
  engine::AudioSource::SetBackend(&chain);
  auto& source = engine->CreateObject("s").AddComponent<engine::AudioSource>();
  source.SetClip(GameSounds::Make(AudioType::Merge1));
  std::vector<int> chains;
  for (int i = 0; i < 3; ++i) {
    source.Play();
    chains.push_back(chain.chain());
    Seconds(0.5);
  }
  // Added to the half second after the third play, this makes a 2.5 s pause, which resets the
  // count to 1.
  Seconds(2.0);
  source.Play();
  chains.push_back(chain.chain());
  source.SetClip(GameSounds::Make(AudioType::PlaceBall));
  source.Play();
  chains.push_back(chain.chain());
  EXPECT_EQ(chains, (std::vector<int>{1, 2, 3, 1, 1}));
  EXPECT_FLOAT_EQ(MergeChainAudio::PitchFor(1), 1.0f);
  EXPECT_GT(MergeChainAudio::PitchFor(3), MergeChainAudio::PitchFor(2));
  EXPECT_FLOAT_EQ(MergeChainAudio::PitchFor(50), MergeChainAudio::PitchFor(8)) << "the climb stops";
  engine::AudioSource::SetBackend(nullptr);
}

}  // namespace
