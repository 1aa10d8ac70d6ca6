/*
 * Sizes the canvas for the screen, finds what lies under a point and turns pointer presses into
 * button clicks. Drawing, raycasts and lookup by name share Walk, which visits objects in draw
 * order with their inherited frame, alpha and raycast state, so what is hit agrees with what is
 * drawn. Update joins a press and its release through _pressed, and only a root canvas does so.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Graphic.h"
#include "engine/platform/Input.h"
#include "engine/base/Log.h"

namespace engine {
namespace {

constexpr int kFallbackWidth = 1080;
constexpr int kFallbackHeight = 1920;

bool ScreenUsable(const Engine& engine) { return engine.screenWidth > 0 && engine.screenHeight > 0; }

// The flag is static, so the warning appears once per process, whichever canvas asks first.
void WarnUnusableScreen(const Engine& engine) {
  static bool warned = false;
  if (warned) return;
  warned = true;
  Log::Warning("Canvas: screen size " + std::to_string(engine.screenWidth) + "x" +
               std::to_string(engine.screenHeight) + " is not usable; laying out on " +
               std::to_string(kFallbackWidth) + "x" + std::to_string(kFallbackHeight));
}

struct WalkState {
  RectTransform::Frame frame;
  float alpha = 1.0f;
  bool raycastable = true;
};

// Depth-first in draw order over the active objects of a subtree, carrying each object's
// frame, the product of its canvas groups' alphas and whether raycasts reach it.
template <class F>
void Walk(const GameObject& object, WalkState state, F& visit) {
  // Returning here drops the whole subtree, not just this object.
  if (!object.activeInHierarchy() || object.isDestroyed()) return;
  if (const auto* group = object.GetComponent<CanvasGroup>(); group && group->enabled()) {
    state.alpha *= std::clamp(group->alpha, 0.0f, 1.0f);
    state.raycastable = state.raycastable && group->blocksRaycasts;
  }
  visit(object, state);
  for (const GameObject* child : object.children()) {
    // Each child gets its own copy, so a group on one sibling cannot dim or block the next.
    WalkState childState = state;
    childState.frame = RectTransform::ChildFrame(state.frame, *child);
    Walk(*child, childState, visit);
  }
}

// Groups above the canvas are folded in from the parent upward. The canvas object's own group is
// left to Walk, which would otherwise apply it twice.
WalkState StartOf(const Canvas& canvas) {
  WalkState state;
  state.frame = RectTransform::CanvasFrame(canvas.engine());
  if (const GameObject* parent = canvas.gameObject().parent()) {
    state.alpha = CanvasGroup::GroupAlpha(*parent);
    state.raycastable = CanvasGroup::GroupsBlockRaycasts(*parent);
  }
  return state;
}

Graphic* RaycastGraphic(const GameObject& object, const WalkState& state, Vec2 canvasPoint) {
  if (!state.raycastable) return nullptr;
  Graphic* graphic = object.GetComponent<Graphic>();
  if (!graphic || !graphic->enabled() || !graphic->raycastTarget) return nullptr;
  return state.frame.World().Contains(canvasPoint) ? graphic : nullptr;
}

// Canvases with no canvas above them, in scene order.
void CollectRootCanvases(const GameObject& object, std::vector<const Canvas*>& out) {
  if (!object.activeInHierarchy() || object.isDestroyed()) return;
  if (const auto* canvas = object.GetComponent<Canvas>(); canvas && canvas->enabled()) {
    out.push_back(canvas);
    // Stops at the canvas it finds, because a walk from it already covers the canvases nested
    // below. A disabled canvas is passed over and its children are searched.
    return;
  }
  for (const GameObject* child : object.children()) CollectRootCanvases(*child, out);
}

}  // namespace

float Canvas::ScaleFactorOf(const Engine& engine) {
  if (!ScreenUsable(engine)) {
    WarnUnusableScreen(engine);
    return float(kFallbackHeight) / kReferenceHeight;
  }
  const float byHeight = float(engine.screenHeight) / kReferenceHeight;
  const float byWidth = float(engine.screenWidth) / kReferenceWidth;
  // The smaller scale lets the full reference width fit on a narrow screen, at the price of a
  // canvas taller than the reference.
  return engine.canvasKeepsWidth ? std::min(byHeight, byWidth) : byHeight;
}

Vec2 Canvas::SizeOf(const Engine& engine) {
  // The fallback screen gives a width of 1080 / 1920 = 0.5625 of the reference height.
  if (!ScreenUsable(engine)) return {float(kFallbackWidth) / ScaleFactorOf(engine), kReferenceHeight};
  const float scale = ScaleFactorOf(engine);
  // The scale is below the height ratio only when ScaleFactorOf chose the width. That side then
  // equals its reference exactly and the other is the screen side divided by the scale.
  const bool keptWidth = scale < float(engine.screenHeight) / kReferenceHeight;
  return {keptWidth ? kReferenceWidth : float(engine.screenWidth) / scale,
          keptWidth ? float(engine.screenHeight) / scale : kReferenceHeight};
}

std::vector<GameObject*> Canvas::RaycastAll(Vec2 screenPoint) const {
  const Vec2 p = ScreenToCanvas(screenPoint);
  std::vector<GameObject*> hits;
  auto visit = [&](const GameObject& object, const WalkState& state) {
    if (RaycastGraphic(object, state, p)) hits.push_back(const_cast<GameObject*>(&object));
  };
  Walk(gameObject(), StartOf(*this), visit);
  // The walk meets the topmost object last, so reversing puts it first.
  std::reverse(hits.begin(), hits.end());
  return hits;
}

bool Canvas::IsPointerOverUI(Vec2 screenPoint) const {
  const Vec2 p = ScreenToCanvas(screenPoint);
  bool hit = false;
  auto visit = [&](const GameObject& object, const WalkState& state) {
    hit = hit || RaycastGraphic(object, state, p) != nullptr;
  };
  Walk(gameObject(), StartOf(*this), visit);
  return hit;
}

Button* Canvas::ButtonAt(Vec2 screenPoint) const {
  const Vec2 p = ScreenToCanvas(screenPoint);
  const GameObject* top = nullptr;
  auto visit = [&](const GameObject& object, const WalkState& state) {
    // Later hits overwrite earlier ones, leaving the one drawn last.
    if (RaycastGraphic(object, state, p)) top = &object;
  };
  Walk(gameObject(), StartOf(*this), visit);
  // The tap goes to the nearest handler at or above the widget it hit.
  for (const GameObject* o = top; o; o = o->parent()) {
    // A disabled button is passed over in favour of one further up, but one that is not
    // interactable is still returned and Click refuses it. When no button is found, widgets
    // underneath are not tried, so a plain graphic on top blocks them.
    if (auto* button = o->GetComponent<Button>(); button && button->enabled()) return button;
    // The canvas object itself is the last one searched.
    if (o == &gameObject()) break;
  }
  return nullptr;
}

bool Canvas::TapAt(Vec2 screenPoint) {
  Button* button = ButtonAt(screenPoint);
  return button && button->Click();
}

bool Canvas::TapByName(std::string_view objectName) {
  Button* found = nullptr;
  auto visit = [&](const GameObject& object, const WalkState&) {
    // The first match in draw order wins. Position and raycast state play no part, so a covered
    // button can be tapped this way.
    if (found || object.name != objectName) return;
    if (auto* button = object.GetComponent<Button>(); button && button->enabled()) found = button;
  };
  Walk(gameObject(), StartOf(*this), visit);
  const std::string where = "Canvas \"" + gameObject().name + "\": ";
  if (!found) {
    Log::Warning(where + "no active button \"" + std::string(objectName) + "\"");
    return false;
  }
  if (!found->Click()) {
    Log::Warning(where + "button \"" + std::string(objectName) + "\" is not interactable");
    return false;
  }
  return true;
}

void Canvas::VisitGraphics(const std::function<void(Graphic&, const Rect&, float alpha)>& visitGraphic) const {
  auto visit = [&](const GameObject& object, const WalkState& state) {
    Graphic* graphic = object.GetComponent<Graphic>();
    if (!graphic || !graphic->enabled()) return;
    // The graphic's own alpha is clamped before it multiplies the groups' product, which keeps the
    // result within 0..1.
    visitGraphic(*graphic, state.frame.World(), state.alpha * std::clamp(graphic->alpha(), 0.0f, 1.0f));
  };
  Walk(gameObject(), StartOf(*this), visit);
}

Canvas* Canvas::FindCanvas(const GameObject& object) {
  for (const GameObject* o = &object; o; o = o->parent())
    if (auto* canvas = o->GetComponent<Canvas>()) return canvas;
  return nullptr;
}

bool Canvas::IsRootCanvas() const {
  const GameObject* parent = gameObject().parent();
  return !parent || !FindCanvas(*parent);
}

bool Canvas::IsCoveredAt(Vec2 screenPoint) const {
  std::vector<const Canvas*> canvases;
  for (const GameObject* root : engine().Roots()) CollectRootCanvases(*root, canvases);
  bool afterThis = false;
  for (const Canvas* other : canvases) {
    if (other == this) {
      afterThis = true;
      continue;
    }
    // On equal sortingOrder the canvas later in scene order is above. With orders 0, 0, 1, the
    // first canvas can be covered by both others, the second only by the third.
    const bool above = other->sortingOrder > sortingOrder || (afterThis && other->sortingOrder == sortingOrder);
    if (above && other->IsPointerOverUI(screenPoint)) return true;
  }
  return false;
}

void Canvas::Update() {
  if (!dispatchClicks || !IsRootCanvas()) return;
  const Input& input = engine().input();
  if (input.GetMouseButtonDown(0)) {
    // The press is judged where the pointer went down, which may differ from where it is by now.
    const Vec2 p = input.PointerDownPosition(0);
    _pressed = IsCoveredAt(p) ? nullptr : ButtonAt(p);
  }
  // This is a separate test, not an else, so a press and release seen in the same update still
  // click.
  if (input.GetMouseButtonUp(0) && _pressed) {
    // The press is cleared before the handlers run, so none of them meets a stale one.
    Button* pressed = std::exchange(_pressed, nullptr);
    const Vec2 p = input.mousePosition();
    // The release must land on the button that was pressed, and uncovered; sliding off it cancels
    // the click.
    if (ButtonAt(p) == pressed && !IsCoveredAt(p)) pressed->Click();
  }
}

// A copy must not inherit the original's press.
void Canvas::OnEnable() { _pressed = nullptr; }
void Canvas::OnDisable() { _pressed = nullptr; }

void Canvas::ForgetPress(const Button* button) {
  // The comparison keeps a press on another button alive.
  if (_pressed == button) _pressed = nullptr;
}

}  // namespace engine
