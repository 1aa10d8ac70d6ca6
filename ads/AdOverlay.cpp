#include "ads/AdOverlay.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/ui/Button.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace {
engine::RectTransform& Stretch(engine::GameObject& object, engine::Vec2 anchorMin, engine::Vec2 anchorMax) {
  auto& rect = object.AddComponent<engine::RectTransform>();
  rect.anchorMin = anchorMin;
  rect.anchorMax = anchorMax;
  rect.sizeDelta = engine::Vec2(0.0f);
  return rect;
}
}  // namespace

AdOverlay& AdOverlay::Create(engine::Engine& engine, engine::GameObject& canvasObject, bool rewarded, float duration,
                             float closeDelay) {
  engine::GameObject& root = engine.CreateObject(rewarded ? "RewardedAdOverlay" : "InterstitialAdOverlay", &canvasObject);
  Stretch(root, engine::Vec2(0.0f), engine::Vec2(1.0f));
  auto& backdrop = root.AddComponent<engine::Image>();
  backdrop.color = engine::Color{0.05f, 0.05f, 0.08f, 1.0f};
  backdrop.raycastTarget = true;

  engine::GameObject& label = engine.CreateObject("AdCountdown", &root);
  Stretch(label, engine::Vec2(0.1f, 0.45f), engine::Vec2(0.9f, 0.55f));
  auto& text = label.AddComponent<engine::Text>();
  text.fontSize = 64;
  text.alignment = engine::TextAnchor::MiddleCenter;
  text.raycastTarget = false;

  engine::GameObject& close = engine.CreateObject("AdCloseButton", &root);
  Stretch(close, engine::Vec2(0.82f, 0.92f), engine::Vec2(0.97f, 0.98f));
  close.AddComponent<engine::Image>().color = engine::Color{0.8f, 0.8f, 0.8f, 1.0f};
  auto& button = close.AddComponent<engine::Button>();

  auto& overlay = root.AddComponent<AdOverlay>();
  overlay.rewarded = rewarded;
  overlay.duration = std::max(0.0f, duration);
  overlay.closeDelay = std::max(0.0f, closeDelay);
  overlay.countdownTxt = &text;
  overlay.closeButton = &button;
  button.interactable = overlay.closeDelay <= 0.0f;
  button.onClick.AddListener([&overlay] { overlay.Close(); });
  overlay.RefreshCountdown();
  return overlay;
}

void AdOverlay::Close() {
  if (_finished || _elapsed < closeDelay) return;
  Finish(_elapsed >= duration);
}

void AdOverlay::Update() {
  if (_finished) return;
  // Real time: a pause of the game (its clock stopped) must not stop the video over it.
  _elapsed += engine().time().unscaledDeltaTime();
  if (closeButton) closeButton->interactable = _elapsed >= closeDelay;
  RefreshCountdown();
  if (_elapsed >= duration) Finish(true);
}

void AdOverlay::Finish(bool completed) {
  _finished = true;
  // The handler may destroy this overlay; keep the callback alive until it returns.
  auto finished = std::move(onFinished);
  onFinished = nullptr;
  if (finished) finished(completed);
}

void AdOverlay::RefreshCountdown() {
  if (!countdownTxt) return;
  const int left = int(std::ceil(std::max(0.0f, duration - _elapsed)));
  countdownTxt->text = (rewarded ? "Reward in " : "Ad ") + std::to_string(left);
}
