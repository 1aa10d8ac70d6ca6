#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/base/Log.h"
#include "engine/audio/Mixer.h"
#include "tests/support/EngineFixture.h"

namespace {

constexpr int kRate = 48000;

// A mixer behind the engine's sources, fed clips of known samples.
class MixerTest : public testsupport::EngineFixture {
protected:
  void SetUp() override {
    EngineFixture::SetUp();
    engine::AudioSource::SetBackend(&mixer);
  }
  void TearDown() override {
    engine::AudioSource::SetBackend(nullptr);
    EngineFixture::TearDown();
  }
  engine::AudioSource& Source(const char* name = "source") {
    return engine->CreateObject(name).AddComponent<engine::AudioSource>();
  }
  static std::shared_ptr<engine::AudioClip> Constant(float value, int samples) {
    return std::make_shared<engine::AudioClip>("constant", std::vector<float>(size_t(samples), value), kRate);
  }
  static std::shared_ptr<engine::AudioClip> Ramp(int samples) {
    std::vector<float> s(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i) s[size_t(i)] = float(i) / float(samples);
    return std::make_shared<engine::AudioClip>("ramp", std::move(s), kRate);
  }
  // Left channel of the next `frames` frames.
  std::vector<float> Next(int frames) {
    std::vector<float> out(size_t(frames) * 2);
    mixer.Mix(out.data(), frames);
    std::vector<float> left(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
      EXPECT_FLOAT_EQ(out[size_t(i) * 2], out[size_t(i) * 2 + 1]) << "mono clips sit in the middle";
      left[size_t(i)] = out[size_t(i) * 2];
    }
    return left;
  }
  // Frames until the mix falls silent (a cap when it never does).
  int SoundingFrames(int cap) {
    const std::vector<float> s = Next(cap);
    int last = -1;
    for (int i = 0; i < cap; ++i)
      if (s[size_t(i)] != 0.0f) last = i;
    return last + 1;
  }

  engine::Mixer mixer{kRate};
};

TEST_F(MixerTest, PitchResamplesTheClipSoItLastsLengthOverPitch) {
  struct Case {
    float pitch;
    int frames;
  };
  for (const Case& c : {Case{1.0f, 480}, Case{2.0f, 240}, Case{0.5f, 960}, Case{-1.0f, 480}}) {
    SCOPED_TRACE(c.pitch);
    auto& source = Source();
    source.SetClip(Constant(0.5f, 480));
    source.SetPitch(c.pitch);
    source.Play();
    EXPECT_NEAR(SoundingFrames(2000), c.frames, 1);
    EXPECT_EQ(mixer.activeVoices(), 0);
  }
}

TEST_F(MixerTest, NegativePitchPlaysBackwardsAndVolumeScales) {
  auto& source = Source();
  source.SetClip(Ramp(100));
  source.SetVolume(0.5f);
  source.SetPitch(-1.0f);
  source.Play();
  const std::vector<float> s = Next(100);
  // The master gain (0.8) applies after the source's volume.
  EXPECT_NEAR(s[0], 0.99f * 0.5f * 0.8f, 1e-4f);
  EXPECT_GT(s[10], s[50]);
  EXPECT_GT(s[50], s[90]);
}

TEST_F(MixerTest, LoopPlaysOnUntilStopped) {
  auto& source = Source();
  source.SetClip(Constant(0.25f, 100));
  source.SetLoop(true);
  source.Play();
  EXPECT_EQ(SoundingFrames(1000), 1000);
  source.Stop();
  EXPECT_EQ(SoundingFrames(100), 0);
}

TEST_F(MixerTest, OneShotsLayerOverTheClipAndRestartReplacesIt) {
  auto& source = Source();
  source.SetClip(Constant(0.25f, 1000));
  source.Play();
  source.PlayOneShot(Constant(0.25f, 1000));
  EXPECT_NEAR(Next(1)[0], 0.5f * 0.8f, 1e-5f);
  // Play restarts the source's own voice: still one clip and one one-shot.
  source.Play();
  EXPECT_EQ(mixer.activeVoices(), 2);
  EXPECT_NEAR(Next(1)[0], 0.5f * 0.8f, 1e-5f);
}

TEST_F(MixerTest, LoudSumsAreLimitedAndHeadlessClipsAreSilent) {
  for (int i = 0; i < 6; ++i) {
    auto& source = Source();
    source.SetClip(Constant(1.0f, 100));
    source.Play();
  }
  // Six full-scale voices summed: held at the ceiling from the first sample, never clipped.
  const std::vector<float> loud = Next(100);
  for (float s : loud) EXPECT_NEAR(s, engine::Mixer::kCeiling, 1e-5f);
  Next(200);
  auto& silent = Source();
  silent.SetClip(std::make_shared<engine::AudioClip>("headless", 0.5f));
  silent.Play();
  EXPECT_TRUE(silent.isPlaying()) << "the source still counts its clip down";
  EXPECT_EQ(mixer.activeVoices(), 0);
}

TEST_F(MixerTest, AFullVoiceTableCutsTheOneNearestItsEndOnce) {
  engine::Log::Capture log;
  auto& source = Source();
  for (int i = 0; i < engine::Mixer::kMaxVoices; ++i) source.PlayOneShot(Constant(0.01f, 10000 + i));
  EXPECT_EQ(mixer.activeVoices(), engine::Mixer::kMaxVoices);
  auto& other = Source("other");
  other.SetClip(Constant(0.01f, 50));
  other.Play();
  other.Play();
  EXPECT_EQ(mixer.activeVoices(), engine::Mixer::kMaxVoices);
  EXPECT_EQ(log.Count("voices busy"), 1u);
}

TEST_F(MixerTest, DestroyedSourceLeavesNoVoiceBehind) {
  auto& source = Source();
  source.SetClip(Constant(0.5f, 10000));
  source.SetLoop(true);
  source.Play();
  source.PlayOneShot(Constant(0.5f, 10000));
  engine->Destroy(source.gameObject());
  Frames(1);
  EXPECT_EQ(mixer.activeVoices(), 0);
  EXPECT_EQ(SoundingFrames(100), 0);
}

}  // namespace
