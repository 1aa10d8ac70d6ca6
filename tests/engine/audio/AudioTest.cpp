#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/scene/Engine.h"
#include "engine/base/Log.h"
#include "tests/support/EngineFixture.h"

using namespace engine;

namespace {

class RecordingBackend : public AudioBackend {
public:
  void Play(AudioSource& s) override {
    calls.push_back("Play " + s.clip()->name() + " loop=" + std::to_string(s.loop()));
  }
  void PlayOneShot(AudioSource&, const std::shared_ptr<AudioClip>& clip, float volume) override {
    calls.push_back("PlayOneShot " + clip->name() + " " + std::to_string(volume));
  }
  void Stop(AudioSource&) override { calls.push_back("Stop"); }
  void SetVolume(AudioSource&, float v) override { calls.push_back("SetVolume " + std::to_string(v)); }
  void SetPitch(AudioSource&, float p) override { calls.push_back("SetPitch " + std::to_string(p)); }
  void SetLoop(AudioSource&, bool loop) override { calls.push_back("SetLoop " + std::to_string(loop)); }
  void Release(AudioSource&) override { calls.push_back("Release"); }
  std::vector<std::string> calls;
};

class AudioTest : public testsupport::EngineFixture {
protected:
  void SetUp() override {
    EngineFixture::SetUp();
    object = &engine->CreateObject("speaker");
    source = &object->AddComponent<AudioSource>();
    Frames(1);
  }
  void TearDown() override {
    EngineFixture::TearDown();
    AudioSource::SetBackend(nullptr);
  }
  // Frames until the source falls silent (at most `limit`).
  int FramesUntilSilent(int limit = 1000) {
    int n = 0;
    while (source->isPlaying() && n < limit) {
      Frames(1);
      ++n;
    }
    return n;
  }

  GameObject* object = nullptr;
  AudioSource* source = nullptr;
  std::shared_ptr<AudioClip> clip = std::make_shared<AudioClip>("merge", 1.0f);
};

TEST_F(AudioTest, APlayingSourceCountsItsClipDownInGameTimeAtItsPitch) {
  struct Case {
    float pitch, timeScale;
    int frames;  // of 1/60 s real time
  };
  for (const Case& c : {Case{1.0f, 1.0f, 60}, Case{2.0f, 1.0f, 30}, Case{0.5f, 1.0f, 120}, Case{1.0f, 0.5f, 120}}) {
    SCOPED_TRACE("pitch " + std::to_string(c.pitch) + " timeScale " + std::to_string(c.timeScale));
    engine->time().timeScale = c.timeScale;
    source->SetClip(clip);
    source->SetPitch(c.pitch);
    source->Play();
    EXPECT_TRUE(source->isPlaying());
    EXPECT_NEAR(FramesUntilSilent(), c.frames, 1);
    EXPECT_FLOAT_EQ(source->time(), 0.0f);
  }
}

TEST_F(AudioTest, ALoopingSourcePlaysUntilStopped) {
  source->SetClip(clip);
  source->SetLoop(true);
  source->Play();
  Seconds(3.5);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_NEAR(source->time(), 0.5f, 0.02f);
  source->Stop();
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioTest, PlayRestartsAndOneShotsKeepTheSourceBusyWithoutTakingItsClip) {
  source->SetClip(clip);
  source->Play();
  Seconds(0.75);
  source->Play();
  EXPECT_FLOAT_EQ(source->time(), 0.0f);
  EXPECT_NEAR(FramesUntilSilent(), 60, 1);

  auto longShot = std::make_shared<AudioClip>("explode", 2.0f);
  source->PlayOneShot(longShot);
  EXPECT_EQ(source->clip(), clip);
  Seconds(1.5);
  EXPECT_TRUE(source->isPlaying());
  Seconds(0.6);
  EXPECT_FALSE(source->isPlaying());

  // Disabling the source silences it.
  source->PlayOneShot(longShot);
  object->SetActive(false);
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioTest, TheBackendHearsEveryChangeAndTheSourcesEnd) {
  RecordingBackend backend;
  AudioSource::SetBackend(&backend);
  source->SetClip(clip);
  source->SetLoop(false);
  source->SetVolume(1.5f);
  source->SetPitch(1.1f);
  source->Play();
  source->SetVolume(0.5f);
  source->PlayOneShot(std::make_shared<AudioClip>("pop", 0.1f), 0.5f);
  source->Stop();
  engine->Destroy(*object);
  Frames(1);
  EXPECT_EQ(backend.calls, (std::vector<std::string>{"SetLoop 0", "SetVolume 1.000000", "SetPitch 1.100000",
                                                     "Play merge loop=0", "SetVolume 0.500000",
                                                     "PlayOneShot pop 0.250000", "Stop", "Release"}));
}

TEST_F(AudioTest, PlayWithoutAClipOrWhileInactiveIsLoggedAndSilent) {
  Log::Capture log;
  source->Play();
  EXPECT_FALSE(source->isPlaying());
  EXPECT_TRUE(log.Contains("AudioSource \"speaker\": Play without a clip; nothing plays"));

  source->SetClip(clip);
  object->SetActive(false);
  source->Play();
  source->PlayOneShot(clip);
  EXPECT_FALSE(source->isPlaying());
  EXPECT_TRUE(log.Contains("AudioSource \"speaker\": Play of \"merge\" while inactive; nothing plays"));
  EXPECT_TRUE(log.Contains("AudioSource \"speaker\": PlayOneShot of \"merge\" while inactive; nothing plays"));
}

TEST_F(AudioTest, ClipsTakeTheirLengthFromSamplesAndRejectBadValues) {
  Log::Capture log;
  EXPECT_FLOAT_EQ(AudioClip("tone", std::vector<float>(22050, 0.0f), 44100).length(), 0.5f);
  EXPECT_FLOAT_EQ(AudioClip("bad", -1.0f).length(), 0.0f);
  AudioClip noRate("noRate", std::vector<float>(100, 0.0f), 0);
  EXPECT_FLOAT_EQ(noRate.length(), 0.0f);
  EXPECT_TRUE(noRate.samples().empty());
  EXPECT_TRUE(log.Contains("AudioClip \"bad\": length -1.000000 s taken as 0"));
  EXPECT_TRUE(log.Contains("AudioClip \"noRate\": sample rate 0 is not usable"));

  // An empty clip has nothing to sound.
  source->SetClip(std::make_shared<AudioClip>("empty", 0.0f));
  source->Play();
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioTest, ACopyTakesTheSettingsButNotWhatIsPlaying) {
  source->SetClip(clip);
  source->SetLoop(true);
  source->SetVolume(0.3f);
  source->SetPitch(1.2f);
  source->Play();
  auto& copy = *engine->Instantiate(*object).GetComponent<AudioSource>();
  EXPECT_EQ(copy.clip(), clip);
  EXPECT_TRUE(copy.loop());
  EXPECT_FLOAT_EQ(copy.volume(), 0.3f);
  EXPECT_FLOAT_EQ(copy.pitch(), 1.2f);
  EXPECT_FALSE(copy.isPlaying());
  EXPECT_TRUE(source->isPlaying());
}

TEST_F(AudioTest, PlayOnAwakeStartsWhenTheSourceBecomesActive) {
  GameObject& o = engine->CreateObject("music");
  o.SetActive(false);
  auto& music = o.AddComponent<AudioSource>();
  music.playOnAwake = true;
  music.SetClip(clip);
  EXPECT_FALSE(music.isPlaying());
  o.SetActive(true);
  EXPECT_TRUE(music.isPlaying());
}

}  // namespace
