/*
 * Swaps the pause card for a question card and carries out the answer. Ask and OnCancelled switch
 * the two cards in opposite directions, and PauseMenu::Open also calls OnCancelled to start from
 * the menu's own card. The clock is stopped meanwhile, so the card's tween runs on real time.
 */
#include "ui/panels/RestartConfirm.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/Tween.h"
#include "engine/ui/Image.h"
#include "ui/PlaySession.h"
#include "ui/panels/HudKit.h"
#include "ui/panels/PauseMenu.h"

using engine::GameObject;
using engine::Vec3;
namespace Tween = engine::Tween;

void RestartConfirm::Build(const HudKit& kit, GameObject& pausePanel, PauseMenu& menu) {
  _menu = &menu;
  GameObject& o = kit.Widget("RestartConfirm", pausePanel, {{0.5f, 0.5f}, {0.0f, 0.0f}, {760.0f, 900.0f}});
  o.AddComponent<engine::Image>().sprite = "popup";
  kit.Label("RestartConfirmTitleTxt", o, {{0.5f, 1.0f}, {0.0f, -80.0f}, {600.0f, 100.0f}}, "RESTART?", 64);
  kit.Label("RestartConfirmTxt", o, {{0.5f, 1.0f}, {0.0f, -300.0f}, {620.0f, 200.0f}},
            "This game ends here and its score is lost.", 46, palette::kInk);
  kit.CaptionedButton("RestartConfirmButton", o, {{0.5f, 1.0f}, {0.0f, -560.0f}, {580.0f, 120.0f}}, "menu_button",
                      "RESTART", 46, engine::Color::White(), [this] { OnConfirmed(); });
  kit.CaptionedButton("RestartCancelButton", o, {{0.5f, 1.0f}, {0.0f, -710.0f}, {580.0f, 120.0f}}, "menu_button_quiet",
                      "KEEP PLAYING", 44, palette::kInk, [this] { OnCancelled(); });
  o.SetActive(false);
  card = &o;
}

void RestartConfirm::Ask() {
  if (!card) return;
  if (_menu->popup) _menu->popup->SetActive(false);
  card->SetActive(true);
  card->transform().SetLocalScale(Vec3(0.6f));
  Tween::Cancel(*card);
  Tween::Scale(*card, 1.0f, 0.3f).SetEase(engine::Ease::OutBack).IgnoreTimeScale();
}

// This is the card's own flag and says nothing of the panel above it.
bool RestartConfirm::isShown() const { return card && card->activeSelf(); }

void RestartConfirm::OnConfirmed() {
  // Close ends the pause, so a second tap during the fade-out cannot restart the game twice.
  if (!_menu || !_menu->isPaused()) return;
  // Close rather than Resume, so the clock runs again but the input is not given back here.
  _menu->Close();
  // Cleared before the restart, so nothing the new game saves is wiped.
  PlaySession::instance->ClearSavedSession();
  PlaySession::instance->RestartGame();
}

void RestartConfirm::OnCancelled() {
  if (card) card->SetActive(false);
  if (_menu && _menu->popup) _menu->popup->SetActive(true);
}
