/*
 * Supplies the building blocks the panels are made from, and the helpers that show, hide and pulse
 * them. Widget and Fill create the object with its rect; the other builders put an image, a button
 * or a text on top and return a reference for further changes. Panel leaves its result both
 * transparent and inactive, so opening one takes SetActive and a fade to alpha 1. The free
 * functions at the end accept null and then do nothing, so callers can use them on widgets that
 * were not built.
 */
#include "ui/panels/HudKit.h"

#include <algorithm>

#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/Tween.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

using engine::GameObject;
using engine::Vec2;
using engine::Vec3;
namespace Tween = engine::Tween;

GameObject& HudKit::Widget(const char* name, GameObject& parent, WidgetLayout layout) const {
  // Runs before any number is used, so the layouts can replace the position and size given in code
  // by widget name. `layout` is a copy, so the caller's value is not affected.
  _layouts.Apply(name, layout);
  GameObject& o = _engine.CreateObject(name, &parent);
  auto& rect = o.AddComponent<engine::RectTransform>();
  // With both anchors on one point the rect does not stretch with its parent, and sizeDelta is its
  // actual size.
  rect.anchorMin = rect.anchorMax = layout.anchor;
  rect.sizeDelta = layout.size;
  o.transform().SetLocalPosition(Vec3(layout.pos, 0.0f));
  return o;
}

// Anchored to the parent's opposite corners with no size difference, so it covers the parent and
// follows its size. The layouts are not consulted here, unlike in Widget.
GameObject& HudKit::Fill(const char* name, GameObject& parent) const {
  GameObject& o = _engine.CreateObject(name, &parent);
  auto& rect = o.AddComponent<engine::RectTransform>();
  rect.anchorMin = Vec2(0.0f);
  rect.anchorMax = Vec2(1.0f);
  rect.sizeDelta = Vec2(0.0f);
  return o;
}

// An Image already on the object is kept as it is and `sprite` is ignored. The button holds on to
// `handler`, so whatever it captures must live as long as the button.
engine::Button& HudKit::ButtonOn(GameObject& o, std::string sprite, std::function<void()> handler) const {
  if (!o.GetComponent<engine::Image>()) o.AddComponent<engine::Image>().sprite = std::move(sprite);
  auto& button = o.AddComponent<engine::Button>();
  button.onClick.AddListener(std::move(handler));
  return button;
}

engine::Text& HudKit::TextOn(GameObject& o, std::string value, int fontSize, engine::Color colour) const {
  auto& text = o.AddComponent<engine::Text>();
  text.text = std::move(value);
  text.fontSize = fontSize;
  text.alignment = engine::TextAnchor::MiddleCenter;
  text.color = colour;
  // Long texts wrap and shrink rather than leave their rect.
  text.bestFit = true;
  // Keeps the lower limit from exceeding the size asked for: a font of 60 may shrink to 22, while
  // one of 18 has 18 as its minimum.
  text.minFontSize = std::min(fontSize, 22);
  // Labels never keep a press from becoming a drag or a tap on what lies below.
  text.raycastTarget = false;
  return text;
}

engine::Text& HudKit::Label(const char* name, GameObject& parent, WidgetLayout layout, std::string value, int fontSize,
                            engine::Color colour) const {
  return TextOn(Widget(name, parent, layout), std::move(value), fontSize, colour);
}

engine::Image& HudKit::Picture(const char* name, GameObject& parent, WidgetLayout layout, std::string sprite) const {
  auto& image = Widget(name, parent, layout).AddComponent<engine::Image>();
  image.sprite = std::move(sprite);
  // Pictures are decoration: a tap on one goes to what lies beneath.
  image.raycastTarget = false;
  return image;
}

engine::Text& HudKit::CaptionedButton(const char* name, GameObject& parent, WidgetLayout layout, std::string sprite,
                                      std::string caption, int fontSize, engine::Color colour,
                                      std::function<void()> handler, float captionInset) const {
  GameObject& o = Widget(name, parent, layout);
  ButtonOn(o, std::move(sprite), std::move(handler));
  GameObject& label = Fill((std::string(name) + "Txt").c_str(), o);
  auto* rect = label.GetComponent<engine::RectTransform>();
  // Relative to the full button: 20 units of margin on each side and 8 above and below, plus the
  // inset. Moving the rect right by half the inset puts all of that extra room on the left.
  rect->sizeDelta = Vec2(-captionInset - 40.0f, -16.0f);
  label.transform().SetLocalPosition(Vec3(captionInset * 0.5f, 0.0f, 0.0f));
  return TextOn(label, std::move(caption), fontSize, colour);
}

engine::CanvasGroup& HudKit::Panel(const char* name, GameObject& canvas) const {
  GameObject& o = Fill(name, canvas);
  o.AddComponent<engine::Image>().sprite = "panel_dim";
  auto& group = o.AddComponent<engine::CanvasGroup>();
  group.alpha = 0.0f;
  o.SetActive(false);
  return group;
}

void SetText(engine::Text* text, int value) {
  if (text) text->text = std::to_string(value);
}

// Changes only whether the panel reacts; its alpha and active state are left to the caller.
void SetTakesTaps(engine::CanvasGroup* panel, bool takes) {
  if (panel) panel->interactable = takes;
}

void SetTakesTaps(GameObject* object, bool takes) {
  // An object without a CanvasGroup gives null, which the overload above ignores.
  if (object) SetTakesTaps(object->GetComponent<engine::CanvasGroup>(), takes);
}

// The panel goes inactive `delay` + 0.25 seconds after the call and stays active until then. The
// completion holds a plain pointer, so the object must outlive the tween. `realTime` is for panels
// closed while game time stands still.
void FadeOutAndHide(engine::CanvasGroup* panel, float delay, bool realTime) {
  if (!panel) return;
  GameObject* object = &panel->gameObject();
  Tween::Alpha(*object, 0.0f, 0.25f).Delay(delay).IgnoreTimeScale(realTime).OnComplete([object] {
    object->SetActive(false);
  });
}

// Starts or stops an endless swing between 1 and 1.18, 0.3 seconds each way. The loop has no end
// of its own, so it is always cancelled first, and the scale returns to 1 so that a pulse stopped
// midway does not leave the widget enlarged. This assumes widgets that rest at scale 1.
void Pulse(GameObject* widget, bool on) {
  if (!widget) return;
  Tween::Cancel(*widget);
  widget->transform().SetLocalScale(Vec3(1.0f));
  if (on) Tween::Scale(*widget, 1.18f, 0.3f).SetEase(engine::Ease::InOutSine).Loops(-1, engine::LoopType::PingPong);
}
