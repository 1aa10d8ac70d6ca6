#include "scene/HudBuilder.h"

#include <algorithm>
#include <functional>
#include <string>

#include "scene/SceneFile.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/scene/Transform.h"
#include "ui/TutorialController.h"
#include "ui/UIController.h"

using engine::GameObject;
using engine::Vec2;
using engine::Vec3;
using nlohmann::json;

namespace {

// The interface's palette: light text on the dark HUD and dim, dark text on light cards.
const engine::Color kInk(0.12f, 0.09f, 0.24f);
const engine::Color kAccentInk(0.29f, 0.19f, 0.66f);
const engine::Color kSoftLight(0.84f, 0.8f, 1.0f);
const engine::Color kGold(1.0f, 0.84f, 0.25f);
const engine::Color kDeepOutline(0.1f, 0.05f, 0.2f);

struct Layout {
  Vec2 anchor{0.5f, 0.5f};
  Vec2 pos{0.0f};
  Vec2 size{100.0f};
};

class Builder {
public:
  Builder(engine::Engine& engine, const json& scene) : _engine(engine), _hud(scene, "hud") {}

  // A widget with a rect: its layout from the scene's entry of that name, else the default.
  GameObject& Widget(const char* name, GameObject& parent, Layout layout) {
    if (const json* entry = _hud.Find(name); entry && entry->is_object()) {
      const SceneSection widget = SceneSection::Of(*entry, std::string("hud.") + name);
      layout.anchor = widget.Pair("anchor", layout.anchor);
      layout.pos = widget.Pair("pos", layout.pos);
      layout.size = widget.Pair("size", layout.size);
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

  engine::Text& TextOn(GameObject& o, std::string value, int fontSize, engine::Color colour = engine::Color::White()) {
    auto& text = o.AddComponent<engine::Text>();
    text.text = std::move(value);
    text.fontSize = fontSize;
    text.alignment = engine::TextAnchor::MiddleCenter;
    text.color = colour;
    // Long texts wrap and shrink rather than leave their rect.
    text.bestFit = true;
    text.minFontSize = std::min(fontSize, 22);
    // Labels never keep a press from becoming a drag or a tap on what lies below.
    text.raycastTarget = false;
    return text;
  }

  // A text widget in one call: named, laid out, with its words.
  engine::Text& Label(const char* name, GameObject& parent, Layout layout, std::string value, int fontSize,
                      engine::Color colour = engine::Color::White()) {
    return TextOn(Widget(name, parent, layout), std::move(value), fontSize, colour);
  }

  // A picture that takes no pointer input.
  engine::Image& Picture(const char* name, GameObject& parent, Layout layout, std::string sprite) {
    auto& image = Widget(name, parent, layout).AddComponent<engine::Image>();
    image.sprite = std::move(sprite);
    image.raycastTarget = false;
    return image;
  }

  // A wide button with its caption on it.
  engine::Text& CaptionedButton(const char* name, GameObject& parent, Layout layout, std::string sprite,
                                std::string caption, int fontSize, engine::Color colour,
                                std::function<void()> handler, float captionInset = 0.0f) {
    GameObject& o = Widget(name, parent, layout);
    ButtonOn(o, std::move(sprite), std::move(handler));
    GameObject& label = Fill((std::string(name) + "Txt").c_str(), o);
    auto* rect = label.GetComponent<engine::RectTransform>();
    rect->sizeDelta = Vec2(-captionInset - 40.0f, -16.0f);
    label.transform().SetLocalPosition(Vec3(captionInset * 0.5f, 0.0f, 0.0f));
    return TextOn(label, std::move(caption), fontSize, colour);
  }

  engine::CanvasGroup& Panel(GameObject& o) {
    auto& group = o.AddComponent<engine::CanvasGroup>();
    group.alpha = 0.0f;
    o.SetActive(false);
    return group;
  }

private:
  engine::Engine& _engine;
  const SceneSection _hud;
};

// A big announcement across the middle of the screen, outlined so it reads over any board.
engine::Text& Announcer(GameObject& o, Vec2 pos, int fontSize, engine::Color colour) {
  auto* rect = o.GetComponent<engine::RectTransform>();
  if (!rect) rect = &o.AddComponent<engine::RectTransform>();
  rect->anchorMin = rect->anchorMax = Vec2(0.5f);
  rect->sizeDelta = Vec2(1000.0f, 190.0f);
  o.transform().SetLocalPosition(Vec3(pos, 0.0f));
  auto& text = *o.GetComponent<engine::Text>();
  text.fontSize = fontSize;
  text.bestFit = true;
  text.minFontSize = 40;
  text.alignment = engine::TextAnchor::MiddleCenter;
  text.color = colour.WithAlpha(text.color.a);
  text.outlineWidth = 7.0f;
  text.outlineColor = kDeepOutline;
  return text;
}

}  // namespace

void HudBuilder::Build(engine::Engine& engine, const json& scene, GameObject& canvas, UIController& ui,
                       TutorialController& tutorial) {
  Builder b(engine, scene);
  UIController* u = &ui;
  TutorialController* t = &tutorial;

  // The next-ball offer: a bubble around the offered ball with a watch badge. Anchored
  // bottom-left so its position is a canvas point; it follows the offer on the board.
  GameObject& nextBallOffer = b.Widget("NextBallOfferBtn", canvas, {{0.0f, 0.0f}, {0.0f, 0.0f}, {150.0f, 150.0f}});
  b.ButtonOn(nextBallOffer, "next_ball_offer", [u] { u->OnWatchRewardedForNextBallClicked(); });
  // Its caption under it, reaching left from the bubble's right edge (it waits at the right).
  engine::Text& offerCaption = b.Label("NextBallOfferTxt", nextBallOffer, {{1.0f, 0.0f}, {-160.0f, -50.0f}, {340.0f, 90.0f}},
                                       "Watch: next ball becomes 2", 30);
  offerCaption.alignment = engine::TextAnchor::MiddleRight;
  offerCaption.outlineWidth = 3.0f;
  offerCaption.outlineColor = kDeepOutline;
  offerCaption.raycastTarget = false;
  ui.nextBallOfferTxt = &offerCaption;
  nextBallOffer.SetActive(false);
  ui.nextBallOfferButton = nextBallOffer.GetComponent<engine::RectTransform>();

  // Health bar: tapping a full bar buys the rainbow ball.
  GameObject& bar = b.Widget("HealthBar", canvas, {{0.5f, 1.0f}, {0.0f, -170.0f}, {620.0f, 70.0f}});
  ui.healthBar = &bar;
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

  // Scores: the current one big in the middle, the best one labelled at the left.
  ui.currentScoreTxts.push_back(
      &b.Label("CurrentScoreTxt", canvas, {{0.5f, 1.0f}, {0.0f, -75.0f}, {420.0f, 100.0f}}, "0", 72));
  b.Label("BestLabelTxt", canvas, {{0.0f, 1.0f}, {130.0f, -42.0f}, {220.0f, 40.0f}}, "BEST", 28, kSoftLight);
  ui.bestScoreTxts.push_back(&b.Label("BestScoreTxt", canvas, {{0.0f, 1.0f}, {130.0f, -88.0f}, {220.0f, 56.0f}}, "0", 42));
  // Beating the best score in play: a flash under the bar.
  engine::Text& newBest = b.Label("NewBestTxt", canvas, {{0.5f, 1.0f}, {0.0f, -360.0f}, {900.0f, 130.0f}}, "NEW BEST!", 96, kGold);
  newBest.outlineWidth = 6.0f;
  newBest.outlineColor = kDeepOutline;
  newBest.SetAlpha(0.0f);
  ui.newBestTxt = &newBest;

  // Pause: the top-right corner, clear of the bar and the rainbow.
  GameObject& pause = b.Widget("PauseButton", canvas, {{1.0f, 1.0f}, {-75.0f, -75.0f}, {100.0f, 100.0f}});
  b.ButtonOn(pause, "pause_button", [u] { u->OnPauseClicked(); });

  // Power-up buttons with their counters on badges in the strip under the board, left of the
  // ball counter: clear of the board, the bar and the launcher's pull, and above the
  // settings button even when a banner lifts it.
  auto counter = [&](const char* badgeName, const char* textName, GameObject& button) -> engine::Text& {
    // Big enough that its count is 12 CSS px on a 390-px-wide phone.
    GameObject& badge = b.Widget(badgeName, button, {{1.0f, 1.0f}, {-12.0f, -12.0f}, {64.0f, 64.0f}});
    badge.AddComponent<engine::Image>().sprite = "badge";
    badge.GetComponent<engine::Image>()->raycastTarget = false;
    return b.TextOn(b.Widget(textName, badge, {{0.5f, 0.5f}, {0.0f, 0.0f}, {56.0f, 48.0f}}), "0", 36);
  };
  for (const PowerupInfo& p : kPowerups) {
    const std::string name(p.name);
    const float x = 90.0f + 125.0f * float(int(p.type));
    GameObject& button = b.Widget((name + "Button").c_str(), canvas, {{0.0f, 0.0f}, {x, 360.0f}, {110.0f, 110.0f}});
    const PowerupType type = p.type;
    b.ButtonOn(button, std::string(p.sprite), [u, type] { u->OnPowerupClicked(type); });
    ui.powerupCountTxts[size_t(type)] = &counter((name + "Badge").c_str(), (name + "CountTxt").c_str(), button);
    ui.powerupButtons[size_t(type)] = &button;
  }
  // The last chance's hint, under the power-up buttons it points at.
  engine::Text& lastChance =
      b.Label("LastChanceTxt", canvas, {{0.0f, 0.0f}, {170.0f, 470.0f}, {300.0f, 60.0f}}, "USE IT!", 44, kGold);
  lastChance.outlineWidth = 4.0f;
  lastChance.outlineColor = kDeepOutline;
  lastChance.raycastTarget = false;
  lastChance.SetAlpha(0.0f);
  ui.lastChanceTxt = &lastChance;

  // Settings: a button and a drawer of sound, theme and help buttons that slides out of it.
  // The drawer's buttons start right of the settings button when it is open, so none lies
  // under another.
  GameObject& settings = b.Widget("SettingsGroup", canvas, {{0.0f, 0.0f}, {80.0f, 80.0f}, {120.0f, 120.0f}});
  ui.settingsGroup = settings.GetComponent<engine::RectTransform>();
  GameObject& drawer = b.Widget("SettingsSubButtons", settings, {{0.5f, 0.5f}, {-250.0f, 0.0f}, {640.0f, 120.0f}});
  // Its buttons refuse taps while it slides shut; while open, a press in the gaps between them
  // is a press on the drawer, not a pull on the launcher.
  drawer.AddComponent<engine::CanvasGroup>();
  drawer.AddComponent<engine::Image>().SetAlpha(0.0f);
  drawer.SetActive(false);
  ui.settingsSubButtons = &drawer;
  GameObject& settingsButton = b.Widget("SettingsButton", settings, {{0.5f, 0.5f}, {0.0f, 0.0f}, {120.0f, 120.0f}});
  b.ButtonOn(settingsButton, "settings_button", [u] { u->OnSettingsClicked(); });
  GameObject& soundOn = b.Widget("SoundOnBtn", drawer, {{0.0f, 0.5f}, {380.0f, 0.0f}, {100.0f, 100.0f}});
  b.ButtonOn(soundOn, "sound_on", [u] { u->OnSoundBtnClicked(); });
  GameObject& soundOff = b.Widget("SoundOffBtn", drawer, {{0.0f, 0.5f}, {380.0f, 0.0f}, {100.0f, 100.0f}});
  b.ButtonOn(soundOff, "sound_off", [u] { u->OnSoundBtnClicked(); });
  soundOff.SetActive(false);
  ui.soundOnBtn = &soundOn;
  ui.soundOffBtn = &soundOff;
  GameObject& theme = b.Widget("ThemeButton", drawer, {{0.0f, 0.5f}, {495.0f, 0.0f}, {100.0f, 100.0f}});
  b.ButtonOn(theme, "theme_button", [u] { u->OnThemeButtonClicked(); });
  GameObject& help = b.Widget("HelpButton", drawer, {{0.0f, 0.5f}, {610.0f, 0.0f}, {100.0f, 100.0f}});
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
  b.Label("GameOverTitleTxt", gameOver, {{0.5f, 0.5f}, {0.0f, 640.0f}, {900.0f, 110.0f}}, "GAME OVER", 84);
  b.Label("GameOverScoreLabelTxt", gameOver, {{0.5f, 0.5f}, {0.0f, 520.0f}, {600.0f, 50.0f}}, "SCORE", 36, kSoftLight);
  ui.currentScoreTxts.push_back(
      &b.Label("GameOverScoreTxt", gameOver, {{0.5f, 0.5f}, {0.0f, 430.0f}, {800.0f, 130.0f}}, "0", 110));
  b.Label("GameOverBestLabelTxt", gameOver, {{0.5f, 0.5f}, {0.0f, 320.0f}, {600.0f, 44.0f}}, "BEST", 32, kSoftLight);
  ui.bestScoreTxts.push_back(
      &b.Label("GameOverBestScoreTxt", gameOver, {{0.5f, 0.5f}, {0.0f, 262.0f}, {600.0f, 70.0f}}, "0", 56));
  engine::Text& overNewBest =
      b.Label("GameOverNewBestTxt", gameOver, {{0.5f, 0.5f}, {0.0f, 175.0f}, {800.0f, 80.0f}}, "NEW BEST!", 60, kGold);
  overNewBest.gameObject().SetActive(false);
  ui.gameOverNewBestTxt = &overNewBest;
  GameObject& continueButton = b.Widget("ContinueButton", gameOver, {{0.5f, 0.5f}, {0.0f, -90.0f}, {360.0f, 360.0f}});
  b.ButtonOn(continueButton, "continue_button", [u] { u->OnContinueClicked(); });
  GameObject& circle = b.Fill("ContinueCircle", continueButton);
  ui.continueCircle = &circle.AddComponent<engine::Image>();
  ui.continueCircle->sprite = "continue_ring";
  ui.continueCircle->type = engine::ImageType::Filled;
  ui.continueCircle->fillMethod = engine::FillMethod::Radial360;
  ui.continueCircle->raycastTarget = false;
  // The strip of icons slides inside the button: only the icon in the middle shows.
  GameObject& window = b.Widget("ContinueIconsWindow", continueButton, {{0.5f, 0.5f}, {0.0f, 0.0f}, {220.0f, 220.0f}});
  window.AddComponent<engine::RectMask>();
  GameObject& icons = b.Widget("ContinueIconsParent", window, {{0.5f, 0.5f}, {250.0f, 0.0f}, {700.0f, 200.0f}});
  ui.continueIconsParent = icons.GetComponent<engine::RectTransform>();
  b.Picture("WatchToContinueIcon", icons, {{0.5f, 0.5f}, {-250.0f, 0.0f}, {200.0f, 200.0f}}, "watch_icon");
  b.Picture("RestartIcon", icons, {{0.5f, 0.5f}, {250.0f, 0.0f}, {200.0f, 200.0f}}, "restart_icon");
  ui.continueTxt = &b.Label("ContinueTxt", gameOver, {{0.5f, 0.5f}, {0.0f, -340.0f}, {900.0f, 130.0f}},
                            "CONTINUE?\nWATCH A SHORT VIDEO", 52);
  ui.continueTxt->SetAlpha(0.0f);
  ui.taptoSkipTxt = &b.Label("TapToSkipTxt", gameOver, {{0.5f, 0.0f}, {0.0f, 260.0f}, {700.0f, 70.0f}}, "TAP TO SKIP", 40);
  ui.taptoSkipTxt->SetAlpha(0.0f);

  // Head-start offer.
  GameObject& headstart = b.Fill("HeadstartOfferPanel", canvas);
  headstart.AddComponent<engine::Image>().sprite = "panel_dim";
  ui.headstartOfferPanel = &b.Panel(headstart);
  // Grown upward for its balls: its buttons stay where a player (and the page tests) tap them.
  GameObject& offer = b.Widget("HeadstartOfferPopup", headstart, {{0.5f, 0.5f}, {0.0f, 70.0f}, {820.0f, 900.0f}});
  offer.AddComponent<engine::Image>().sprite = "popup";
  ui.headstartOfferPopup = &offer;
  b.Label("HeadstartTitleTxt", offer, {{0.5f, 1.0f}, {0.0f, -75.0f}, {700.0f, 90.0f}}, "HEAD START", 60);
  b.Label("HeadstartOfferTxt", offer, {{0.5f, 1.0f}, {0.0f, -240.0f}, {700.0f, 150.0f}},
          "Start this game with these five balls on the board?", 46, kInk);
  // The balls themselves, in the theme's art: the offer shows what it gives.
  b.Picture("HeadstartBalls", offer, {{0.5f, 1.0f}, {0.0f, -410.0f}, {700.0f, 140.0f}}, "headstart_balls");
  b.CaptionedButton("HeadstartWatchButton", offer, {{0.5f, 0.0f}, {0.0f, 260.0f}, {560.0f, 130.0f}}, "watch_button",
                    "WATCH A VIDEO", 44, engine::Color::White(), [u] { u->OnHeadStartWatchClicked(); }, 110.0f);
  b.CaptionedButton("HeadstartDeclineButton", offer, {{0.5f, 0.0f}, {0.0f, 100.0f}, {340.0f, 96.0f}}, "decline_button",
                    "NO, THANKS", 38, kInk, [u] { u->HideHeadstartOfferPanel(); });

  // Pause menu: stops the game clock while it is open.
  GameObject& pausePanel = b.Fill("PausePanel", canvas);
  pausePanel.AddComponent<engine::Image>().sprite = "panel_dim";
  ui.pausePanel = &b.Panel(pausePanel);
  GameObject& pausePopup = b.Widget("PausePopup", pausePanel, {{0.5f, 0.5f}, {0.0f, 0.0f}, {760.0f, 1150.0f}});
  pausePopup.AddComponent<engine::Image>().sprite = "popup";
  ui.pausePopup = &pausePopup;
  b.Label("PauseTitleTxt", pausePopup, {{0.5f, 1.0f}, {0.0f, -80.0f}, {600.0f, 100.0f}}, "PAUSED", 64);
  const engine::Color white = engine::Color::White();
  b.CaptionedButton("ResumeButton", pausePopup, {{0.5f, 1.0f}, {0.0f, -260.0f}, {580.0f, 120.0f}}, "menu_button", "RESUME",
                    46, white, [u] { u->OnResumeClicked(); });
  b.CaptionedButton("RestartButton", pausePopup, {{0.5f, 1.0f}, {0.0f, -410.0f}, {580.0f, 120.0f}}, "menu_button",
                    "RESTART", 46, white, [u] { u->OnRestartClicked(); });
  ui.pauseSoundTxt = &b.CaptionedButton("PauseSoundButton", pausePopup, {{0.5f, 1.0f}, {0.0f, -560.0f}, {580.0f, 120.0f}},
                                        "menu_button_quiet", "SOUND: ON", 44, kInk, [u] { u->OnSoundBtnClicked(); });
  ui.pauseMusicTxt = &b.CaptionedButton("PauseMusicButton", pausePopup, {{0.5f, 1.0f}, {0.0f, -710.0f}, {580.0f, 120.0f}},
                                        "menu_button_quiet", "MUSIC: ON", 44, kInk, [u] { u->OnMusicBtnClicked(); });
  ui.pauseVibrationTxt = &b.CaptionedButton("PauseVibrationButton", pausePopup,
                                            {{0.5f, 1.0f}, {0.0f, -860.0f}, {580.0f, 120.0f}}, "menu_button_quiet",
                                            "VIBRATION: ON", 44, kInk, [u] { u->OnVibrationBtnClicked(); });
  b.CaptionedButton("PauseHelpButton", pausePopup, {{0.5f, 1.0f}, {0.0f, -1010.0f}, {580.0f, 120.0f}}, "menu_button_quiet",
                    "HOW TO PLAY", 44, kInk, [u] { u->ShowHelpPanel(); });
  // Restarting gives the game up: the menu asks first, on a card shown in its place.
  GameObject& confirm = b.Widget("RestartConfirm", pausePanel, {{0.5f, 0.5f}, {0.0f, 0.0f}, {760.0f, 900.0f}});
  confirm.AddComponent<engine::Image>().sprite = "popup";
  b.Label("RestartConfirmTitleTxt", confirm, {{0.5f, 1.0f}, {0.0f, -80.0f}, {600.0f, 100.0f}}, "RESTART?", 64);
  b.Label("RestartConfirmTxt", confirm, {{0.5f, 1.0f}, {0.0f, -300.0f}, {620.0f, 200.0f}},
          "This game ends here and its score is lost.", 46, kInk);
  b.CaptionedButton("RestartConfirmButton", confirm, {{0.5f, 1.0f}, {0.0f, -560.0f}, {580.0f, 120.0f}}, "menu_button",
                    "RESTART", 46, white, [u] { u->OnRestartConfirmed(); });
  b.CaptionedButton("RestartCancelButton", confirm, {{0.5f, 1.0f}, {0.0f, -710.0f}, {580.0f, 120.0f}},
                    "menu_button_quiet", "KEEP PLAYING", 44, kInk, [u] { u->OnRestartCancelled(); });
  confirm.SetActive(false);
  ui.restartConfirm = &confirm;

  // Help: how to play, and the theme's balls in order (the display grid).
  GameObject& helpPanel = b.Fill("HelpPanel", canvas);
  helpPanel.AddComponent<engine::Image>().sprite = "panel_dim";
  ui.helpPanel = &b.Panel(helpPanel);
  // Raised and kept short enough that its last row stays above a banner's strip.
  GameObject& helpPopup = b.Widget("HelpPopup", helpPanel, {{0.5f, 0.5f}, {0.0f, 100.0f}, {960.0f, 1560.0f}});
  helpPopup.AddComponent<engine::Image>().sprite = "help_popup";
  ui.helpPopup = &helpPopup;
  b.Label("HelpTitleTxt", helpPopup, {{0.5f, 1.0f}, {-30.0f, -78.0f}, {640.0f, 100.0f}}, "HOW TO PLAY", 60);
  struct Section {
    const char* head;
    const char* body;
  };
  static const Section kSections[] = {
      {"AIM AND SHOOT", "Drag back from the launcher and let go: the ball flies the other way. The dots show its path."},
      {"MERGE AND COMBO", "Two balls with the same number merge into the next one and score. Quick merges in a row make a combo."},
      {"CHARGE AND RAINBOW", "Combos fill the bar at the top. When it is full, tap it for a rainbow ball that merges with any ball."},
      {"PICKUPS", "Hit a +1 for an extra ball, or a star for a power-up, before its ring runs out."},
      {"DYNAMITE AND MAGNET", "Dynamite blasts the board apart. The magnet pulls balls of one kind together."},
  };
  float y = -200.0f;
  int i = 0;
  for (const Section& section : kSections) {
    const std::string n = std::to_string(i++);
    b.Label(("HelpHead" + n).c_str(), helpPopup, {{0.5f, 1.0f}, {0.0f, y}, {860.0f, 48.0f}}, section.head, 38, kAccentInk)
        .alignment = engine::TextAnchor::MiddleLeft;
    b.Label(("HelpBody" + n).c_str(), helpPopup, {{0.5f, 1.0f}, {0.0f, y - 105.0f}, {860.0f, 150.0f}}, section.body, 36, kInk)
        .alignment = engine::TextAnchor::UpperLeft;
    y -= 195.0f;
  }
  b.Label("HelpBallsHead", helpPopup, {{0.5f, 1.0f}, {0.0f, y}, {860.0f, 48.0f}}, "THE BALLS, SMALL TO BIG", 38, kAccentInk)
      .alignment = engine::TextAnchor::MiddleLeft;
  b.Picture("HelpBallLadder", helpPopup, {{0.5f, 0.0f}, {0.0f, 195.0f}, {740.0f, 330.0f}}, "ball_ladder");
  GameObject& helpClose = b.Widget("HelpCloseButton", helpPopup, {{1.0f, 1.0f}, {-75.0f, -75.0f}, {100.0f, 100.0f}});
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
  // The gesture runs from the launcher down into the pull, above the banner's strip.
  GameObject& handStart = b.Widget("HandStart", hints, {{0.5f, 0.0f}, {0.0f, 430.0f}, {10.0f, 10.0f}});
  GameObject& handEnd = b.Widget("HandEnd", hints, {{0.5f, 0.0f}, {0.0f, 250.0f}, {10.0f, 10.0f}});
  tutorial.handLocations = {&handStart.transform(), &handEnd.transform()};
  b.Picture("DragToAimBack", hints, {{0.5f, 0.5f}, {0.0f, -300.0f}, {860.0f, 150.0f}}, "caption_back");
  tutorial.dragToAimTxt = &b.Label("DragToAimTxt", hints, {{0.5f, 0.5f}, {0.0f, -300.0f}, {800.0f, 130.0f}},
                                   "PULL BACK TO AIM AT THE BALL, LET GO TO SHOOT", 46);
  tutorial.dragToAimTxt->SetAlpha(0.0f);
  // Anchored bottom-left: its position is a canvas point, put on the tutorial ball each frame.
  GameObject& target = b.Widget("TargetIndicator", hints, {{0.0f, 0.0f}, {540.0f, 1200.0f}, {170.0f, 170.0f}});
  target.AddComponent<engine::Image>().sprite = "target";
  target.GetComponent<engine::Image>()->raycastTarget = false;
  tutorial.targetIndicator = &target.AddComponent<engine::CanvasGroup>();
  tutorial.targetIndicator->alpha = 0.0f;
  tutorial.targetIndicator->blocksRaycasts = false;
  GameObject& hand = b.Widget("Hand", hints, {{0.5f, 0.0f}, {0.0f, 430.0f}, {160.0f, 160.0f}});
  tutorial.hand = &hand.AddComponent<engine::Image>();
  tutorial.hand->sprite = "hand";
  tutorial.hand->raycastTarget = false;
  tutorial.hand->SetAlpha(0.0f);

  // Power-up overlay: blocks play until the player taps it away.
  GameObject& overlay = b.Fill("PowerupTutorial", canvas);
  b.ButtonOn(overlay, "panel_dim", [t] { t->HidePowerupTutorial(); });
  GameObject& card = b.Widget("PowerupTutorialCard", overlay, {{0.5f, 0.5f}, {0.0f, 0.0f}, {880.0f, 980.0f}});
  card.AddComponent<engine::Image>().sprite = "popup";
  b.Label("PowerupTutorialTitleTxt", card, {{0.5f, 1.0f}, {0.0f, -80.0f}, {740.0f, 100.0f}}, "POWER-UPS", 62);
  b.Picture("PowerupTutorialDynamite", card, {{0.0f, 1.0f}, {130.0f, -290.0f}, {140.0f, 140.0f}}, "dynamite_button");
  b.Label("PowerupTutorialTxt", card, {{0.0f, 1.0f}, {500.0f, -290.0f}, {560.0f, 190.0f}},
          "DYNAMITE blasts the balls on the board apart.", 42, kInk)
      .alignment = engine::TextAnchor::MiddleLeft;
  b.Picture("PowerupTutorialMagnet", card, {{0.0f, 1.0f}, {130.0f, -510.0f}, {140.0f, 140.0f}}, "magnet_button");
  b.Label("PowerupTutorialMagnetTxt", card, {{0.0f, 1.0f}, {500.0f, -510.0f}, {560.0f, 190.0f}},
          "The MAGNET pulls balls of one kind together.", 42, kInk)
      .alignment = engine::TextAnchor::MiddleLeft;
  b.Label("PowerupTutorialGiftTxt", card, {{0.5f, 0.0f}, {0.0f, 250.0f}, {760.0f, 130.0f}},
          "Here is one of each: use them with the buttons at the top.", 40, kInk);
  b.Label("PowerupTutorialTapTxt", card, {{0.5f, 0.0f}, {0.0f, 95.0f}, {700.0f, 70.0f}}, "TAP TO PLAY", 44, kAccentInk);
  overlay.SetActive(false);
  tutorial.powerupTutorial = &overlay;

  // The big moments: a combo and a full charge meter, one at a time in the band under the bar,
  // over the top rows of the board and clear of the middle, where the player aims.
  if (GameObject* combo = canvas.Find("ComboAnnouncerTxt")) Announcer(*combo, {0.0f, 600.0f}, 120, kGold);
  if (GameObject* ready = canvas.Find("RainbowAnnouncerTxt")) {
    engine::Text& text = Announcer(*ready, {0.0f, 600.0f}, 80, engine::Color::White());
    text.text = "RAINBOW READY!\nTAP THE BAR";
  }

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
