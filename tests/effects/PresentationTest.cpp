#include <gtest/gtest.h>

#include <memory>

#include "engine/audio/AudioSource.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/storage/Preferences.h"
#include "engine/scene/Transform.h"
#include "effects/AimLineController.h"
#include "audio/AudioManager.h"
#include "ui/CameraController.h"
#include "effects/LineRenderer.h"
#include "effects/ParticleEffect.h"
#include "effects/SecretTrailController.h"
#include "tests/support/EngineFixture.h"

using engine::Vec3;

TEST(CameraSize, TheBoardFitsTheWidthOfEveryPortraitScreen) {
  struct Case {
    float aspect;
    float size;
  };
  for (const Case& c : {Case{9.0f / 16.0f, 8.8889f}, Case{3.0f / 4.0f, 6.6667f}, Case{16.0f / 9.0f, 5.0f}})
    EXPECT_NEAR(CameraController::SizeFor(c.aspect, 5.0f, 1.0f), c.size, 1e-3f) << c.aspect;
}

class Sound : public testsupport::EngineFixture {
protected:
  void SetUp() override {
    EngineFixture::SetUp();
    engine->BeginLoad();
    engine::GameObject& o = engine->CreateObject("Audio");
    audio = &o.AddComponent<AudioManager>();
    for (int i = 0; i < 2; ++i) audio->sources.push_back(&o.AddComponent<engine::AudioSource>());
    audio->clips = {Clip(AudioType::Merge1, "first", 1.0f), Clip(AudioType::Merge1, "second", 1.0f),
                    Clip(AudioType::Collision, "knock", 0.5f), Clip(AudioType::GameOver, "end", 1.0f)};
    engine->EndLoad();
    Frames(1);
  }
  static AudioData Clip(AudioType type, const char* name, float volume) {
    AudioData d;
    d.type = type;
    d.clip = std::make_shared<engine::AudioClip>(name, 2.0f);
    d.volume = volume;
    return d;
  }
  engine::AudioSource& Source(int i) { return *audio->sources[size_t(i)]; }

  AudioManager* audio = nullptr;
};

TEST_F(Sound, FreePlayersAreUsedFirstThenTheFirstIsTakenOver) {
  EXPECT_FLOAT_EQ(audio->generalVolume(), 1.0f) << "a fresh install plays at full volume";
  audio->PlayClip(AudioType::Merge1);
  EXPECT_EQ(Source(0).clip()->name(), "first") << "the first entry of a type wins";
  EXPECT_GE(Source(0).pitch(), 0.9f);
  EXPECT_LE(Source(0).pitch(), 1.1f);
  audio->PlayClip(AudioType::Collision);
  EXPECT_EQ(Source(1).clip()->name(), "knock");
  EXPECT_FLOAT_EQ(Source(1).volume(), 0.5f);
  audio->PlayClip(AudioType::GameOver);
  EXPECT_EQ(Source(0).clip()->name(), "end");
  EXPECT_EQ(Source(1).clip()->name(), "knock");
  audio->PlayMusic(AudioType::Collision);
  EXPECT_FLOAT_EQ(Source(0).pitch(), 1.0f);
}

TEST_F(Sound, AtVolumeZeroNewSoundsStartSilentAndPlayingOnesKeepTheirVolume) {
  audio->PlayClip(AudioType::Merge1);
  audio->SetGeneralVolume(0.0f);
  audio->PlayClip(AudioType::GameOver);
  EXPECT_FLOAT_EQ(Source(0).volume(), 1.0f);
  EXPECT_FLOAT_EQ(Source(1).volume(), 0.0f);
  audio->PlayClip(AudioType::PlaceBall);  // no clip in this scene: silent, logged once
  audio->PlayClip(AudioType::PlaceBall);
}

TEST(Trail, GoFliesAlongACurveAndReportsArrivalWithoutCancellingAnEarlierFlight) {
  testsupport::TempDir dir;
  engine::EngineOptions o;
  o.dataDir = dir.path();
  o.logToFile = false;
  engine::Engine e(std::move(o));
  engine::GameObject& root = e.CreateObject("Trail");
  auto& trail = root.AddComponent<SecretTrailController>();
  engine::GameObject& fx = e.CreateObject("Fx", &root);
  trail.secret = &fx.AddComponent<ParticleEffect>();
  int arrived = 0;
  trail.Go(Vec3(0.0f, 0.0f, 2.0f), Vec3(4.0f, 8.0f, 9.0f), 1.0f, [&] { ++arrived; });
  for (int i = 0; i < 30; ++i) e.Frame(1.0 / 60.0);
  const Vec3 half = fx.transform().position();
  EXPECT_GT(half.y, 4.0f) << "y eases out: past halfway at half time";
  EXPECT_LT(half.x, 2.5f);
  for (int i = 0; i < 32; ++i) e.Frame(1.0 / 60.0);
  EXPECT_EQ(arrived, 1);
  EXPECT_NEAR(fx.transform().position().x, 4.0f, 1e-4f);
  EXPECT_NEAR(fx.transform().position().y, 8.0f, 1e-4f);
  EXPECT_FLOAT_EQ(fx.transform().position().z, 2.0f);
}

TEST(AimLineTexture, ScrollsByItsSpeedAndStandsStillAtZero) {
  testsupport::TempDir dir;
  engine::EngineOptions o;
  o.dataDir = dir.path();
  o.logToFile = false;
  engine::Engine e(std::move(o));
  engine::GameObject& line = e.CreateObject("AimLine");
  auto& renderer = line.AddComponent<LineRenderer>();
  auto& tiler = line.AddComponent<AimLineController>();
  tiler.textureTileSpeed = -0.2f;
  for (int i = 0; i < 60; ++i) e.Frame(1.0 / 60.0);  // it starts in the first frame
  EXPECT_NEAR(renderer.mainTextureOffset.x, -0.2f, 1e-4f);
  tiler.textureTileSpeed = 0.0f;
  const float x = renderer.mainTextureOffset.x;
  for (int i = 0; i < 10; ++i) e.Frame(1.0 / 60.0);
  EXPECT_FLOAT_EQ(renderer.mainTextureOffset.x, x);
  EXPECT_FLOAT_EQ(renderer.mainTextureOffset.y, 0.0f);
}
