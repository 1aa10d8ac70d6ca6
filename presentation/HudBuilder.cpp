#include "presentation/HudBuilder.h"

#include <functional>
#include <string>

#include "engine/Button.h"
#include "engine/CanvasGroup.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Image.h"
#include "engine/Json.h"
#include "engine/Log.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "engine/Transform.h"
#include "presentation/TutorialController.h"
#include "presentation/UIController.h"

using engine::GameObject;
using engine::Vec2;
using engine::Vec3;
using nlohmann::json;

namespace {

struct Layout {
  Vec2 anchor{0.5f, 0.5f};
  Vec2 pos{0.0f};
  Vec2 size{100.0f};
};

bool ReadPair(const json& object, const char* key, const std::string& widget, Vec2& out) {
  auto it = object.find(key);
  if (it == object.end()) return false;
  Vec2 v(0.0f);
  if (!it->is_array() || it->size() != 2 ||
      engine::FitNumber((*it)[0], -1.0e6f, 1.0e6f, v.x) != engine::NumberFit::Fits ||
      engine::FitNumber((*it)[1], -1.0e6f, 1.0e6f, v.y) != engine::NumberFit::Fits) {
    engine::Log::Warning("Scene: hud." + widget + "." + key +
                         " should be an array of 2 numbers within +-1e6; the default is used");
    return false;
  }
  out = v;
  return true;
}

class Builder {
public:
  Builder(engine::Engine& engine, const json& scene) : _engine(engine) {
    if (auto it = scene.find("hud"); it != scene.end()) {
      if (it->is_object()) _hud = &*it;
      else engine::Log::Warning("Scene: \"hud\" is not an object; its defaults are used");
    }
  }

  // A widget with a rect: its layout from the scene's entry of that name, else the default.
  GameObject& Widget(const char* name, GameObject& parent, Layout layout) {
    if (_hud) {
      if (auto it = _hud->find(name); it != _hud->end() && it->is_object()) {
        ReadPair(*it, "anchor", name, layout.anchor);
        ReadPair(*it, "pos", name, layout.pos);
        ReadPair(*it, "size", name, layout.size);
      }
    }
    GameObject& o = _engine.CreateObject(name, &parent);
    auto& rect = o.AddComponent<engine::RectTransform>();
    rect.anchorMin = rect.anchorMax = layout.anchor;
    rect.sizeDelta = layout.size;
    o.transform().SetLocalPosition(Vec3(layout.pos, 0.0f));
    return o;
  }

  // A full-size child that fills its parent.
  GameObject& Fill(const char* name, GameObject& parent) {
    GameObject& o = _engine.CreateObject(name, &parent);
    auto& rect = o.AddComponent<engine::RectTransform>();
    rect.anchorMin = Vec2(0.0f);
    rect.anchorMax = Vec2(1.0f);
    rect.sizeDelta = Vec2(0.0f);
    return o;
  }

  engine::Button& ButtonOn(GameObject& o, std::string sprite, std::function<void()> handler) {
    if (!o.GetComponent<engine::Image>()) o.AddComponent<engine::Image>().sprite = std::move(sprite);
    auto& button = o.AddComponent<engine::Button>();
    button.onClick.AddListener(std::move(handler));
    return button;
  }

  engine::Text& TextOn(GameObject& o, std::string value, int fontSize) {
    auto& text = o.AddComponent<engine::Text>();
    text.text = std::move(value);
    text.fontSize = fontSize;
    text.alignment = engine::TextAnchor::MiddleCenter;
    // Labels never keep a press from becoming a drag or a tap on what lies below.
    text.raycastTarget = false;
    return text;
  }

  engine::CanvasGroup& Panel(GameObject& o) {
    auto& group = o.AddComponent<engine::CanvasGroup>();
    group.alpha = 0.0f;
    o.SetActive(false);
    return group;
  }

private:
  engine::Engine& _engine;
  const json* _hud = nullptr;
};

}  // namespace

void HudBuilder::Build(engine::Engine& engine, const json& scene, GameObject& canvas, UIController& ui,
                       TutorialController& tutorial) {
  Builder b(engine, scene);
  UIController* u = &ui;
  TutorialController* t = &tutorial;

  // The next-ball offer's tap target, anchored bottom-left so its position is a canvas point.
  GameObject& nextBallOffer = b.Widget("NextBallOfferBtn", canvas, {{0.0f, 0.0f}, {0.0f, 0.0f}, {150.0f, 150.0f}});
  b.ButtonOn(nextBallOffer, "next_ball_offer", [u] { u->OnWatchRewardedForNextBallClicked(); });
  nextBallOffer.SetActive(false);
  ui.nextBallOfferButton = nextBallOffer.GetComponent<engine::RectTransform>();

  // Health bar: tapping a full bar buys the rainbow ball.
  GameObject& bar = b.Widget("HealthBar", canvas, {{0.5f, 1.0f}, {0.0f, -170.0f}, {620.0f, 70.0f}});
  b.ButtonOn(bar, "healthbar_back", [u] { u->OnComboBarClicked(); });
  GameObject& inner = b.Fill("InnerBar", bar);
  ui.innerBar = &inner.AddComponent<engine::Image>();
  ui.innerBar->sprite = "healthbar_fill";
  ui.innerBar->type = engine::ImageType::Filled;
  ui.innerBar->fillMethod = engine::FillMethod::Horizontal;
  ui.innerBar->raycastTarget = false;
  ui.innerBar->SetFillAmount(0.0f);
  GameObject& rainbow = b.Widget("RainbowGroup", bar, {{1.0f, 0.5f}, {40.0f, 0.0f}, {110.0f, 110.0f}});
  ui.rainbowGroup = &rainbow.AddComponent<engine::CanvasGroup>();
  ui.rainbowGroup->alpha = 0.25f;
  ui.rainbowGroup->blocksRaycasts = false;
  GameObject& icon = b.Fill("RainbowIcon", rainbow);
  icon.AddComponent<engine::Image>().sprite = "rainbow_icon";
  icon.GetComponent<engine::Image>()->raycastTarget = false;
  ui.rainbowIcon = &icon;
  if (GameObject* shine = canvas.Find("RadialShine")) {
    ui.radialShine = &shine->AddComponent<engine::CanvasGroup>();
    ui.radialShine->alpha = 0.0f;
    ui.radialShine->blocksRaycasts = false;
  }

  // Scores.
  GameObject& current = b.Widget("CurrentScoreTxt", canvas, {{0.5f, 1.0f}, {0.0f, -80.0f}, {500.0f, 90.0f}});
  ui.currentScoreTxts.push_back(&b.TextOn(current, "0", 64));
  GameObject& best = b.Widget("BestScoreTxt", canvas, {{1.0f, 1.0f}, {-150.0f, -80.0f}, {260.0f, 60.0f}});
  ui.bestScoreTxts.push_back(&b.TextOn(best, "0", 36));

  // Power-up buttons with their counters.
  GameObject& dynamite = b.Widget("DynamiteButton", canvas, {{0.0f, 1.0f}, {110.0f, -170.0f}, {120.0f, 120.0f}});
  b.ButtonOn(dynamite, "dynamite_button", [u] { u->OnDynamiteClicked(); });
  GameObject& dynamiteCount = b.Widget("DynamiteCountTxt", dynamite, {{1.0f, 0.0f}, {-10.0f, 10.0f}, {60.0f, 50.0f}});
  ui.dynamiteCountTxt = &b.TextOn(dynamiteCount, "0", 32);
  GameObject& magnet = b.Widget("MagnetButton", canvas, {{0.0f, 1.0f}, {250.0f, -170.0f}, {120.0f, 120.0f}});
  b.ButtonOn(magnet, "magnet_button", [u] { u->OnMagnetClicked(); });
  GameObject& magnetCount = b.Widget("MagnetCountTxt", magnet, {{1.0f, 0.0f}, {-10.0f, 10.0f}, {60.0f, 50.0f}});
  ui.magnetCountTxt = &b.TextOn(magnetCount, "0", 32);

  // Settings: a button and a drawer of sound, theme and help buttons that slides out of it.
  GameObject& settings = b.Widget("SettingsGroup", canvas, {{0.0f, 0.0f}, {80.0f, 80.0f}, {120.0f, 120.0f}});
  ui.settingsGroup = settings.GetComponent<engine::RectTransform>();
  GameObject& drawer = b.Widget("SettingsSubButtons", settings, {{0.5f, 0.5f}, {-250.0f, 0.0f}, {420.0f, 120.0f}});
  // Its buttons refuse taps while it slides shut.
  drawer.AddComponent<engine::CanvasGroup>();
  drawer.SetActive(false);
  ui.settingsSubButtons = &drawer;
  GameObject& settingsButton = b.Widget("SettingsButton", settings, {{0.5f, 0.5f}, {0.0f, 0.0f}, {120.0f, 120.0f}});
  b.ButtonOn(settingsButton, "settings_button", [u] { u->OnSettingsClicked(); });
  GameObject& soundOn = b.Widget("SoundOnBtn", drawer, {{0.0f, 0.5f}, {140.0f, 0.0f}, {100.0f, 100.0f}});
  b.ButtonOn(soundOn, "sound_on", [u] { u->OnSoundBtnClicked(); });
  GameObject& soundOff = b.Widget("SoundOffBtn", drawer, {{0.0f, 0.5f}, {140.0f, 0.0f}, {100.0f, 100.0f}});
  b.ButtonOn(soundOff, "sound_off", [u] { u->OnSoundBtnClicked(); });
  soundOff.SetActive(false);
  ui.soundOnBtn = &soundOn;
  ui.soundOffBtn = &soundOff;
  GameObject& theme = b.Widget("ThemeButton", drawer, {{0.0f, 0.5f}, {250.0f, 0.0f}, {100.0f, 100.0f}});
  b.ButtonOn(theme, "theme_button", [u] { u->OnThemeButtonClicked(); });
  GameObject& help = b.Widget("HelpButton", drawer, {{0.0f, 0.5f}, {360.0f, 0.0f}, {100.0f, 100.0f}});
  b.ButtonOn(help, "help_button", [u] { u->ShowHelpPanel(); });

  // Game-over panel: the full-panel skip / restart button under the continue / restart button.
  GameObject& gameOver = b.Fill("GameOverPanel", canvas);
  gameOver.AddComponent<engine::Image>().sprite = "panel_dim";
  ui.gameOverPanel = &b.Panel(gameOver);
  GameObject& tapToStart = b.Fill("TapToStartBtn", gameOver);
  b.ButtonOn(tapToStart, "", [u] { u->OnTapToSkipClicked(); });
  tapToStart.GetComponent<engine::Image>()->color.a = 0.0f;
  tapToStart.SetActive(false);
  ui.tapToStartBtn = &tapToStart;
  GameObject& overScore = b.Widget("GameOverScoreTxt", gameOver, {{0.5f, 0.5f}, {0.0f, 420.0f}, {700.0f, 120.0f}});
  ui.currentScoreTxts.push_back(&b.TextOn(overScore, "0", 96));
  GameObject& overBest = b.Widget("GameOverBestScoreTxt", gameOver, {{0.5f, 0.5f}, {0.0f, 300.0f}, {700.0f, 80.0f}});
  ui.bestScoreTxts.push_back(&b.TextOn(overBest, "0", 48));
  GameObject& continueButton = b.Widget("ContinueButton", gameOver, {{0.5f, 0.5f}, {0.0f, 0.0f}, {360.0f, 360.0f}});
  b.ButtonOn(continueButton, "continue_button", [u] { u->OnContinueClicked(); });
  GameObject& circle = b.Fill("ContinueCircle", continueButton);
  ui.continueCircle = &circle.AddComponent<engine::Image>();
  ui.continueCircle->sprite = "continue_ring";
  ui.continueCircle->type = engine::ImageType::Filled;
  ui.continueCircle->fillMethod = engine::FillMethod::Radial360;
  ui.continueCircle->raycastTarget = false;
  GameObject& icons = b.Widget("ContinueIconsParent", continueButton, {{0.5f, 0.5f}, {250.0f, 0.0f}, {700.0f, 200.0f}});
  ui.continueIconsParent = icons.GetComponent<engine::RectTransform>();
  GameObject& watchIcon = b.Widget("WatchToContinueIcon", icons, {{0.5f, 0.5f}, {-250.0f, 0.0f}, {200.0f, 200.0f}});
  watchIcon.AddComponent<engine::Image>().sprite = "watch_icon";
  watchIcon.GetComponent<engine::Image>()->raycastTarget = false;
  GameObject& restartIcon = b.Widget("RestartIcon", icons, {{0.5f, 0.5f}, {250.0f, 0.0f}, {200.0f, 200.0f}});
  restartIcon.AddComponent<engine::Image>().sprite = "restart_icon";
  restartIcon.GetComponent<engine::Image>()->raycastTarget = false;
  GameObject& continueText = b.Widget("ContinueTxt", gameOver, {{0.5f, 0.5f}, {0.0f, -260.0f}, {700.0f, 80.0f}});
  ui.continueTxt = &b.TextOn(continueText, "CONTINUE?", 56);
  ui.continueTxt->SetAlpha(0.0f);
  GameObject& skipText = b.Widget("TapToSkipTxt", gameOver, {{0.5f, 0.0f}, {0.0f, 260.0f}, {700.0f, 70.0f}});
  ui.taptoSkipTxt = &b.TextOn(skipText, "TAP TO SKIP", 40);
  ui.taptoSkipTxt->SetAlpha(0.0f);

  // Head-start offer.
  GameObject& headstart = b.Fill("HeadstartOfferPanel", canvas);
  headstart.AddComponent<engine::Image>().sprite = "panel_dim";
  ui.headstartOfferPanel = &b.Panel(headstart);
  GameObject& offer = b.Widget("HeadstartOfferPopup", headstart, {{0.5f, 0.5f}, {0.0f, 0.0f}, {800.0f, 700.0f}});
  offer.AddComponent<engine::Image>().sprite = "popup";
  ui.headstartOfferPopup = &offer;
  GameObject& offerText = b.Widget("HeadstartOfferTxt", offer, {{0.5f, 1.0f}, {0.0f, -150.0f}, {700.0f, 160.0f}});
  b.TextOn(offerText, "START WITH 5 BALLS ON THE BOARD?", 44);
  GameObject& watch = b.Widget("HeadstartWatchButton", offer, {{0.5f, 0.0f}, {0.0f, 260.0f}, {460.0f, 130.0f}});
  b.ButtonOn(watch, "watch_button", [u] { u->OnHeadStartWatchClicked(); });
  GameObject& decline = b.Widget("HeadstartDeclineButton", offer, {{0.5f, 0.0f}, {0.0f, 100.0f}, {300.0f, 90.0f}});
  b.ButtonOn(decline, "decline_button", [u] { u->HideHeadstartOfferPanel(); });

  // Help.
  GameObject& helpPanel = b.Fill("HelpPanel", canvas);
  helpPanel.AddComponent<engine::Image>().sprite = "panel_dim";
  ui.helpPanel = &b.Panel(helpPanel);
  GameObject& helpPopup = b.Widget("HelpPopup", helpPanel, {{0.5f, 0.5f}, {0.0f, 0.0f}, {900.0f, 1200.0f}});
  helpPopup.AddComponent<engine::Image>().sprite = "help_popup";
  ui.helpPopup = &helpPopup;
  GameObject& helpClose = b.Widget("HelpCloseButton", helpPopup, {{1.0f, 1.0f}, {-60.0f, -60.0f}, {100.0f, 100.0f}});
  b.ButtonOn(helpClose, "close_button", [u] { u->HideHelpPanel(); });

  // Intro hints: the hand, its caption and the target marker, moved onto the canvas.
  GameObject& hints = tutorial.introTutorialObjects ? *tutorial.introTutorialObjects
                                                    : engine.CreateObject("IntroTutorialObjects", &canvas);
  hints.SetParent(&canvas, false);
  if (!hints.GetComponent<engine::RectTransform>()) {
    auto& rect = hints.AddComponent<engine::RectTransform>();
    rect.anchorMin = Vec2(0.0f);
    rect.anchorMax = Vec2(1.0f);
    rect.sizeDelta = Vec2(0.0f);
  }
  hints.SetActive(false);
  tutorial.introTutorialObjects = &hints;
  GameObject& handStart = b.Widget("HandStart", hints, {{0.5f, 0.0f}, {0.0f, 300.0f}, {10.0f, 10.0f}});
  GameObject& handEnd = b.Widget("HandEnd", hints, {{0.5f, 0.0f}, {0.0f, 80.0f}, {10.0f, 10.0f}});
  tutorial.handLocations = {&handStart.transform(), &handEnd.transform()};
  GameObject& hand = b.Widget("Hand", hints, {{0.5f, 0.0f}, {0.0f, 300.0f}, {160.0f, 160.0f}});
  tutorial.hand = &hand.AddComponent<engine::Image>();
  tutorial.hand->sprite = "hand";
  tutorial.hand->raycastTarget = false;
  tutorial.hand->SetAlpha(0.0f);
  GameObject& caption = b.Widget("DragToAimTxt", hints, {{0.5f, 0.5f}, {0.0f, -300.0f}, {800.0f, 90.0f}});
  tutorial.dragToAimTxt = &b.TextOn(caption, "DRAG TO AIM", 56);
  tutorial.dragToAimTxt->SetAlpha(0.0f);
  GameObject& target = b.Widget("TargetIndicator", hints, {{0.5f, 0.5f}, {0.0f, 200.0f}, {160.0f, 160.0f}});
  target.AddComponent<engine::Image>().sprite = "target";
  target.GetComponent<engine::Image>()->raycastTarget = false;
  tutorial.targetIndicator = &target.AddComponent<engine::CanvasGroup>();
  tutorial.targetIndicator->alpha = 0.0f;
  tutorial.targetIndicator->blocksRaycasts = false;

  // Power-up overlay: blocks play until the player taps it away.
  GameObject& overlay = b.Fill("PowerupTutorial", canvas);
  b.ButtonOn(overlay, "powerup_tutorial", [t] { t->HidePowerupTutorial(); });
  GameObject& overlayText = b.Widget("PowerupTutorialTxt", overlay, {{0.5f, 0.5f}, {0.0f, 0.0f}, {900.0f, 400.0f}});
  b.TextOn(overlayText, "DYNAMITE BLASTS THE BOARD. A MAGNET BALL PULLS ITS OWN KIND. TAP TO PLAY", 44);
  overlay.SetActive(false);
  tutorial.powerupTutorial = &overlay;

  // The loading panels cover the whole canvas, above every widget, and take every press
  // while they show: an invisible catcher, as the loading art is drawn by the renderer.
  for (GameObject* loading : {ui.themeLoadingPanel, ui.firstLoadingPanel}) {
    if (!loading) continue;
    if (!loading->GetComponent<engine::RectTransform>()) {
      auto& rect = loading->AddComponent<engine::RectTransform>();
      rect.anchorMin = Vec2(0.0f);
      rect.anchorMax = Vec2(1.0f);
      rect.sizeDelta = Vec2(0.0f);
    }
    if (!loading->GetComponent<engine::Image>()) loading->AddComponent<engine::Image>().SetAlpha(0.0f);
    const bool active = loading->activeSelf();
    loading->SetParent(nullptr, false);
    loading->SetParent(&canvas, false);
    loading->SetActive(active);
  }
}
