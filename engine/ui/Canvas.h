#pragma once
#include <functional>
#include <string_view>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/base/Math.h"
#include "engine/ui/RectTransform.h"

namespace engine {

class Button;
class Engine;
class GameObject;
class Graphic;

// The root of a UI: it fills the screen and lays its widgets out on a reference height of
// 1920 units, the width following the screen's aspect; with the engine's canvasKeepsWidth, a
// screen taller than 9:16 is 1080 units wide instead and taller than 1920. Canvas units and screen pixels both
// have their origin at the bottom-left, so converting between them is one scale factor.
//
// Draw order is depth-first: a parent under its children, earlier siblings under later
// ones. Pointer raycasts report the topmost widget first.
//
// Each frame (in Update) a root canvas turns a primary-pointer press and release on the
// same button into that button's click, unless a canvas above it has UI under the press.
class Canvas : public ComponentT<Canvas> {
public:
  static constexpr float kReferenceHeight = 1920.0f;
  static constexpr float kReferenceWidth = 1080.0f;

  // Among overlapping canvases the higher order is on top; ties go to the later root.
  int sortingOrder = 0;
  // Turn pointer presses into button clicks; off for canvases driven only by scripts.
  bool dispatchClicks = true;

  float ScaleFactor() const { return ScaleFactorOf(engine()); }
  // Width and height in canvas units.
  Vec2 size() const { return SizeOf(engine()); }
  Rect rect() const { return {0.0f, 0.0f, size().x, size().y}; }
  Vec2 ScreenToCanvas(Vec2 screenPoint) const { return screenPoint / ScaleFactor(); }
  Vec2 CanvasToScreen(Vec2 canvasPoint) const { return canvasPoint * ScaleFactor(); }

  // Widgets under the point that take pointer input, topmost first: active, with an enabled
  // Graphic whose raycastTarget is set and whose rect holds the point, and not below a
  // CanvasGroup that has blocksRaycasts off. Alpha does not matter.
  std::vector<GameObject*> RaycastAll(Vec2 screenPoint) const;
  bool IsPointerOverUI(Vec2 screenPoint) const;
  // The button a tap at the point reaches: the first enabled Button from the topmost widget
  // up through its parents. A non-interactable button still catches the tap.
  Button* ButtonAt(Vec2 screenPoint) const;
  // Clicks the button a tap there reaches; false when there is none or it refuses the click.
  bool TapAt(Vec2 screenPoint);
  // Clicks the first active Button (in draw order) on an object of that name under this
  // canvas; false with a log line when there is none or it is not interactable.
  bool TapByName(std::string_view objectName);

  // Every active, enabled Graphic under this canvas in draw order, with its rect in canvas
  // units and its effective alpha: what a renderer draws.
  void VisitGraphics(const std::function<void(Graphic&, const Rect&, float alpha)>& visit) const;

  // The nearest canvas at or above the object, or null.
  static Canvas* FindCanvas(const GameObject& object);
  static float ScaleFactorOf(const Engine& engine);
  static Vec2 SizeOf(const Engine& engine);

  void OnEnable() override;
  void Update() override;
  void OnDisable() override;

private:
  friend class Button;
  // A pressed button that goes away cannot be clicked by the release.
  void ForgetPress(const Button* button);
  bool IsCoveredAt(Vec2 screenPoint) const;
  bool IsRootCanvas() const;

  Button* _pressed = nullptr;
};

}  // namespace engine
