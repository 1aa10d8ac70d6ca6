/*
 * Runs the settings button, its sliding drawer and the group's lift over a banner. Build comes
 * first, then Start, which records the resting place that both banner methods measure from. The
 * open flag decides which way a tap slides the drawer. Sound taps go out to UIController, while
 * ToggleSound here changes the volume and swaps the two sound buttons.
 */
#include "ui/panels/SettingsDrawer.h"

#include "ads/AdManager.h"
#include "audio/AudioManager.h"
#include "engine/base/Log.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/Tween.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "services/AnalyticsController.h"
#include "ui/PlaySession.h"
#include "ui/UIController.h"
#include "ui/panels/HudKit.h"

using engine::Ease;
using engine::GameObject;
using engine::Vec3;
namespace Tween = engine::Tween;

namespace {

// With the drawer 640 wide its left edge is then at -245, and the first button, centred 380
// further on, spans 85 to 185: clear of the settings button, which ends at 60.
constexpr float kDrawerOpenX = 75.0f;
// The same x that Build gives the drawer, so the first opening slides from where later ones do.
constexpr float kDrawerClosedX = -250.0f;

}  // namespace

void SettingsDrawer::Build(const HudKit& kit, GameObject& canvas, UIController& ui) {
  UIController* u = &ui;
  // The drawer's buttons start right of the settings button when it is open, so none lies
  // under another.
  GameObject& settings = kit.Widget("SettingsGroup", canvas, {{0.0f, 0.0f}, {80.0f, 80.0f}, {120.0f, 120.0f}});
  group = settings.GetComponent<engine::RectTransform>();
  GameObject& drawer = kit.Widget("SettingsSubButtons", settings, {{0.5f, 0.5f}, {-250.0f, 0.0f}, {640.0f, 120.0f}});
  // Its buttons refuse taps while it slides shut; while open, a press in the gaps between them
  // is a press on the drawer, not a pull on the launcher.
  drawer.AddComponent<engine::CanvasGroup>();
  drawer.AddComponent<engine::Image>().SetAlpha(0.0f);
  drawer.SetActive(false);
  subButtons = &drawer;
  GameObject& settingsButton = kit.Widget("SettingsButton", settings, {{0.5f, 0.5f}, {0.0f, 0.0f}, {120.0f, 120.0f}});
  kit.ButtonOn(settingsButton, "settings_button", [this] { OnClicked(); });
  GameObject& soundOn = kit.Widget("SoundOnBtn", drawer, {{0.0f, 0.5f}, {380.0f, 0.0f}, {100.0f, 100.0f}});
  kit.ButtonOn(soundOn, "sound_on", [u] { u->OnSoundBtnClicked(); });
  // Both sound buttons share one place, so just one of them may be active at a time.
  GameObject& soundOff = kit.Widget("SoundOffBtn", drawer, {{0.0f, 0.5f}, {380.0f, 0.0f}, {100.0f, 100.0f}});
  kit.ButtonOn(soundOff, "sound_off", [u] { u->OnSoundBtnClicked(); });
  soundOff.SetActive(false);
  soundOnBtn = &soundOn;
  soundOffBtn = &soundOff;
  GameObject& theme = kit.Widget("ThemeButton", drawer, {{0.0f, 0.5f}, {495.0f, 0.0f}, {100.0f, 100.0f}});
  kit.ButtonOn(theme, "theme_button", [this] { OnThemeClicked(); });
  GameObject& help = kit.Widget("HelpButton", drawer, {{0.0f, 0.5f}, {610.0f, 0.0f}, {100.0f, 100.0f}});
  kit.ButtonOn(help, "help_button", [u] { u->ShowHelpPanel(); });
}

void SettingsDrawer::Start() {
  // Has to run before a banner lifts the group, or the lift would become part of the resting
  // place.
  if (group) initPos = group->transform().localPosition();
  const bool soundOn = AudioManager::instance && AudioManager::instance->generalVolume() == 1.0f;
  if (soundOnBtn) soundOnBtn->SetActive(soundOn);
  if (soundOffBtn) soundOffBtn->SetActive(!soundOn);
}

void SettingsDrawer::OnClicked() {
  AnalyticsController::instance->LogSettingsClicked();
  if (!subButtons) return;
  GameObject* drawer = subButtons;
  // A drawer tapped open again while sliding shut would otherwise be hidden when the old slide
  // ends.
  Tween::Cancel(*drawer);
  // The flag still holds the old state here, so its opposite is the state the drawer is going to.
  SetTakesTaps(drawer, !open);
  if (open) {
    Tween::MoveLocalX(*drawer, kDrawerClosedX, 0.25f).SetEase(Ease::OutSine).OnComplete([drawer] {
      drawer->SetActive(false);
    });
    // Flipped at once, not when the slide ends, so a tap halfway turns the drawer round.
    open = false;
  } else {
    drawer->SetActive(true);
    Tween::MoveLocalX(*drawer, kDrawerOpenX, 0.25f).SetEase(Ease::OutSine);
    open = true;
  }
}

void SettingsDrawer::ToggleSound() {
  AudioManager& audio = *AudioManager::instance;
  const bool wasOn = audio.generalVolume() == 1.0f;
  // A stored 0.5 counts as off, so the first toggle takes it to 1 and the next to 0.
  audio.SetGeneralVolume(wasOn ? 0.0f : 1.0f);
  if (soundOffBtn) soundOffBtn->SetActive(wasOn);
  if (soundOnBtn) soundOnBtn->SetActive(!wasOn);
  // Read after the swap, so the log gets the new state; without the button it gets false.
  AnalyticsController::instance->LogSfxChanged(soundOnBtn && soundOnBtn->activeSelf());
}

void SettingsDrawer::OnThemeClicked() { PlaySession::instance->ToggleTheme(); }

void SettingsDrawer::OnBannerShow(const engine::Engine& engine) {
  if (!group) return;
  const engine::Vec2 banner = AdManager::instance->GetBannerSize();
  const int screenHeight = engine.screenHeight;
  // The height is the divisor below.
  if (screenHeight <= 0) {
    engine::Log::Error("Banner room: the screen has no height; the settings stay in place");
    return;
  }
  // Pixels to canvas units: 1920 on most screens, more on a tall one that keeps its width.
  const float lift = banner.y * engine::Canvas::SizeOf(engine).y / float(screenHeight);
  // Measured from the resting place, so repeated calls do not add up. A banner 150 pixels high on
  // a 2400-pixel screen with a 1920-unit canvas lifts the group by 150 * 1920 / 2400 = 120.
  group->transform().SetLocalPosition(Vec3(initPos.x, initPos.y + lift, 0.0f));
}

void SettingsDrawer::OnBannerHide() {
  if (group) group->transform().SetLocalPosition(initPos);
}
