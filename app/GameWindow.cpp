/*
 * Connects a built scene to a platform. The core Open gives the engine a renderer and sets the
 * global audio backend; the other two overloads only prepare a platform or a scene and end in it.
 * A headless run stops once the platform is open, so there only screenshots draw. A wanted
 * screenshot is taken in FrameDone at its frame, or else in Close. The engine is given a raw
 * pointer to the renderer, so teardown detaches before it destroys.
 */
#include "app/GameWindow.h"

#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/scene/Engine.h"
#include "engine/base/Log.h"
#include "engine/platform/Graphics.h"
#include "engine/audio/Mixer.h"
#include "engine/platform/Platform.h"
#include "scene/SceneBuilder.h"
#include "scene/SceneFile.h"
#include "audio/AudioManager.h"
#include "render/GameRenderer.h"
#include "audio/GameSounds.h"
#include "audio/MusicPlayer.h"
#include "render/Looks.h"
#include "render/themes/ThemeArt.h"
#include "game/MergeChainAudio.h"
#include "platform/headless/HeadlessPlatform.h"

GameWindow::GameWindow() = default;

GameWindow::~GameWindow() {
  // After Close the renderer is already detached and the engine may be gone, so it is touched only
  // when Close never ran.
  if (_engine && !_closed) _engine->SetRenderer(nullptr);
  // The backend is global: it is cleared only while it is still this window's, so one set later by
  // other code stays.
  if (_audio && engine::AudioSource::backend() == _audio.get()) engine::AudioSource::SetBackend(nullptr);
}

bool GameWindow::Open(engine::Engine& engine, engine::Platform& platform, const nlohmann::json& scene,
                      GameWindowOptions options) {
  _engine = &engine;
  _scene = scene;
  _options = std::move(options);
  engine::PlatformOptions po;
  po.window = _options.window;
  po.windowWidth = _options.width;
  po.windowHeight = _options.height;
  po.sound = _options.sound;
  po.tallestAspect = SceneBuilder::TallestAspect(_scene);
  if (!platform.Open(engine, po)) return false;
  // Stored only once the platform has opened, so after a failure PumpEvents and EndFrame find null
  // and leave it alone.
  _platform = &platform;
  if (!_options.window) return true;
  _renderer = std::make_unique<GameRenderer>(platform.graphics(), platform.fonts(), Looks::FromScene(_scene));
  engine.SetRenderer(_renderer.get());
  if (engine::Mixer* mixer = platform.mixer()) {
    const int rate = mixer->outputRate();
    // The manager sets its instance in Awake, so the scene must be awake by now for the effects to
    // get samples here.
    if (AudioManager::instance) GameSounds::Install(*AudioManager::instance, rate);
    if (MusicPlayer::instance)
      MusicPlayer::instance->makeClip = [rate](int theme) {
        return GameSounds::MakeMusic(theme, ArtOf(ThemeType(theme)).music, rate);
      };
    _audio = std::make_unique<MergeChainAudio>(*mixer, engine);
    engine::AudioSource::SetBackend(_audio.get());
  }
  return true;
}

bool GameWindow::Open(engine::Engine& engine, const nlohmann::json& scene, GameWindowOptions options) {
  _ownPlatform = options.window ? engine::CreatePlatform()
                                : std::make_unique<engine::HeadlessPlatform>(engine::CreateOffscreen);
  if (Open(engine, *_ownPlatform, scene, std::move(options))) return true;
  _ownPlatform.reset();
  return false;
}

bool GameWindow::Open(engine::Engine& engine, const std::filesystem::path& sceneFile, GameWindowOptions options) {
  std::optional<nlohmann::json> scene = SceneFile::Load(sceneFile);
  return Open(engine, scene ? *scene : nlohmann::json::object(), std::move(options));
}

bool GameWindow::PumpEvents() { return _platform && _platform->windowed() && _platform->PumpEvents(); }

void GameWindow::EndFrame(double frameSeconds) {
  if (_platform && _platform->windowed()) _platform->Present(frameSeconds);
  FrameDone();
}

void GameWindow::FrameDone() {
  // Frames count from 1, so zero or a negative number never matches here and is left to Close.
  if (!_options.screenshot.empty() && !_screenshotWritten && _options.screenshotFrame > 0 &&
      int64_t(_engine->time().frameCount()) == _options.screenshotFrame)
    WriteScreenshot(_options.screenshot);
}

bool GameWindow::WriteScreenshot(const std::filesystem::path& file) {
  if (!_engine) return false;
  // Made at the first screenshot, with the screen size of that moment, then kept for later ones.
  if (!_offscreen) {
    _offscreen = engine::CreateOffscreen(_engine->screenWidth, _engine->screenHeight);
    if (!_offscreen) return false;
    _offscreenRenderer =
        std::make_unique<GameRenderer>(*_offscreen.graphics, *_offscreen.fonts, Looks::FromScene(_scene));
  }
  _offscreenRenderer->Render(*_engine);
  if (!_offscreen.graphics->SavePng(file)) return false;
  _screenshotWritten = true;
  engine::Log::Info("Screenshot: frame " + std::to_string(_engine->time().frameCount()) + " written to " +
                    file.string());
  return true;
}

bool GameWindow::Close() {
  if (_closed) return true;
  _closed = true;
  bool ok = true;
  if (!_options.screenshot.empty() && !_screenshotWritten) {
    if (_options.screenshotFrame > 0)
      engine::Log::Warning("Screenshot: the run ended at frame " + std::to_string(_engine->time().frameCount()) +
                           ", before frame " + std::to_string(_options.screenshotFrame) + "; the last frame is written");
    // Must come before the teardown, because drawing needs the engine and the offscreen target.
    ok = WriteScreenshot(_options.screenshot);
  }
  if (_engine) _engine->SetRenderer(nullptr);
  if (_audio && engine::AudioSource::backend() == _audio.get()) engine::AudioSource::SetBackend(nullptr);
  // The audio was built on the platform's mixer and the renderer on its graphics and fonts, so
  // both go before the platform closes.
  _audio.reset();
  _renderer.reset();
  _offscreenRenderer.reset();
  _offscreen.fonts.reset();
  _offscreen.graphics.reset();
  if (_platform) _platform->Close();
  _platform = nullptr;
  _ownPlatform.reset();
  return ok;
}
