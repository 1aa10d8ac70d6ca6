#include "render/GameWindow.h"

#include <string>

#include "engine/AudioSource.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/sdl/SdlGraphics.h"
#include "engine/Mixer.h"
#include "engine/sdl/SdlPlatform.h"
#include "engine/sdl/SdlText.h"
#include "core/SceneFile.h"
#include "presentation/AudioManager.h"
#include "render/GameRenderer.h"
#include "render/GameSounds.h"
#include "presentation/MusicPlayer.h"
#include "render/Looks.h"
#include "render/MergeChainAudio.h"

GameWindow::GameWindow() = default;

GameWindow::~GameWindow() {
  if (_engine && !_closed) _engine->SetRenderer(nullptr);
  if (_audio && engine::AudioSource::backend() == _audio.get()) engine::AudioSource::SetBackend(nullptr);
}

bool GameWindow::Open(engine::Engine& engine, const nlohmann::json& scene, GameWindowOptions options) {
  _engine = &engine;
  _scene = scene;
  _options = std::move(options);
  if (!_options.window) return true;
  _platform = std::make_unique<engine::SdlPlatform>();
  engine::SdlPlatformOptions po;
  po.windowWidth = _options.width;
  po.windowHeight = _options.height;
  po.sound = _options.sound;
  if (!_platform->Open(engine, po)) {
    _platform.reset();
    return false;
  }
  _renderer = std::make_unique<GameRenderer>(_platform->graphics(), _platform->text(), Looks::FromScene(_scene));
  engine.SetRenderer(_renderer.get());
  if (_platform->hasSound()) {
    if (AudioManager::instance) GameSounds::Install(*AudioManager::instance, _platform->mixer().outputRate());
    if (MusicPlayer::instance) {
      const int rate = _platform->mixer().outputRate();
      MusicPlayer::instance->makeClip = [rate](int theme) { return GameSounds::MakeMusic(theme, rate); };
    }
    _audio = std::make_unique<MergeChainAudio>(_platform->mixer(), engine);
    engine::AudioSource::SetBackend(_audio.get());
  }
  return true;
}

bool GameWindow::Open(engine::Engine& engine, const std::filesystem::path& sceneFile, GameWindowOptions options) {
  std::optional<nlohmann::json> scene = SceneFile::Load(sceneFile);
  return Open(engine, scene ? *scene : nlohmann::json::object(), std::move(options));
}

bool GameWindow::PumpEvents() { return _platform && _platform->PumpEvents(); }

void GameWindow::EndFrame(double frameSeconds) {
  if (_platform) _platform->Present(frameSeconds);
  if (!_options.screenshot.empty() && !_screenshotWritten && _options.screenshotFrame > 0 &&
      int64_t(_engine->time().frameCount()) == _options.screenshotFrame)
    WriteScreenshot(_options.screenshot);
}

bool GameWindow::WriteScreenshot(const std::filesystem::path& file) {
  if (!_engine) return false;
  if (!_offscreen) {
    _offscreen = engine::SdlGraphics::CreateOffscreen(_engine->screenWidth, _engine->screenHeight);
    if (!_offscreen) return false;
    _offscreenText = std::make_unique<engine::SdlText>(*_offscreen);
    _offscreenRenderer = std::make_unique<GameRenderer>(*_offscreen, *_offscreenText, Looks::FromScene(_scene));
  }
  _offscreenRenderer->Render(*_engine);
  if (!_offscreen->SavePng(file)) return false;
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
    ok = WriteScreenshot(_options.screenshot);
  }
  if (_engine) _engine->SetRenderer(nullptr);
  if (_audio && engine::AudioSource::backend() == _audio.get()) engine::AudioSource::SetBackend(nullptr);
  _audio.reset();
  _renderer.reset();
  _offscreenRenderer.reset();
  _offscreenText.reset();
  _offscreen.reset();
  if (_platform) _platform->Close();
  _platform.reset();
  return ok;
}
