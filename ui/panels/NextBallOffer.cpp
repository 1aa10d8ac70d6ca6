#include "ui/panels/NextBallOffer.h"

#include "ads/AdManager.h"
#include "core/SessionStats.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "ui/PlaySession.h"
#include "ui/panels/HudKit.h"

using engine::GameObject;

void NextBallOffer::Build(const HudKit& kit, GameObject& canvas) {
  // A bubble around the offered ball with a watch badge. Anchored bottom-left so its position
  // is a canvas point.
  GameObject& bubble = kit.Widget("NextBallOfferBtn", canvas, {{0.0f, 0.0f}, {0.0f, 0.0f}, {150.0f, 150.0f}});
  kit.ButtonOn(bubble, "next_ball_offer", [this] { OnWatchClicked(); });
  // Its caption under it, reaching left from the bubble's right edge (it waits at the right).
  engine::Text& text = kit.Label("NextBallOfferTxt", bubble, {{1.0f, 0.0f}, {-160.0f, -50.0f}, {340.0f, 90.0f}},
                                 "Watch: next ball becomes 2", 30);
  text.alignment = engine::TextAnchor::MiddleRight;
  text.outlineWidth = 3.0f;
  text.outlineColor = palette::kDeepOutline;
  text.raycastTarget = false;
  caption = &text;
  bubble.SetActive(false);
  button = bubble.GetComponent<engine::RectTransform>();
}

void NextBallOffer::Follow(const engine::Engine& engine) {
  if (!button) return;
  GameObject* bubble = PlaySession::instance ? PlaySession::instance->RewardedNextBall() : nullptr;
  const bool show = bubble && bubble->activeInHierarchy() && engine::Camera::main;
  GameObject& o = button->gameObject();
  if (o.activeSelf() != show) o.SetActive(show);
  if (!show) return;
  const engine::Vec3 screen = engine::Camera::main->WorldToScreenPoint(bubble->transform().position());
  const engine::Vec2 at = engine::Vec2(screen.x, screen.y) / engine::Canvas::ScaleFactorOf(engine);
  o.transform().SetLocalPosition(engine::Vec3(at, 0.0f));
  // It grows in with the bubble.
  o.transform().SetLocalScale(bubble->transform().localScale());
}

void NextBallOffer::OnWatchClicked() {
  AdManager::instance->ShowRewardBasedVideo();
  AdManager::SetRewardedVideoHandler([](bool success) { PlaySession::instance->OnNextBallVideoFinished(success); });
  PlaySession::instance->Stats().ballLevelUpPromptClick += 1;
}
