#pragma once
#include "engine/scene/Component.h"
#include "engine/base/Math.h"

namespace engine {

class Engine;
class GameObject;

// An axis-aligned rectangle: (x, y) is its lower-left corner.
struct Rect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;

  Vec2 min() const { return {x, y}; }
  Vec2 max() const { return {x + width, y + height}; }
  Vec2 size() const { return {width, height}; }
  Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  // Edges count as inside; an empty rect contains nothing.
  bool Contains(Vec2 p) const {
    return width > 0.0f && height > 0.0f && p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height;
  }
  // The rect spanned by two corners in any order.
  static Rect FromCorners(Vec2 a, Vec2 b) {
    const Vec2 lo = glm::min(a, b);
    const Vec2 hi = glm::max(a, b);
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
  }
  bool operator==(const Rect&) const = default;
};

// Layout of a UI widget inside its parent's rect, in canvas units (the canvas is 1920 units
// tall, origin bottom-left). The anchors pick a point or a stretch of the parent's rect, the
// pivot is the widget's own reference point, and sizeDelta is what the size adds to the
// anchors' span.
//
// The anchored position is not stored here: it is the x, y of the object's Transform local
// position, so position tweens and scene code that set local positions move widgets, and
// there is one source of truth. The Transform's local scale scales the widget and its
// children about its pivot; rotation turns the drawing only (layout and raycasts ignore it).
// An object under a canvas without a RectTransform fills its parent's rect, moved by its
// local position and scaled by its local scale.
class RectTransform : public ComponentT<RectTransform> {
public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 sizeDelta{100.0f, 100.0f};

  // Offset of the pivot from the anchors' reference point: the Transform's local x, y.
  Vec2 anchoredPosition() const;
  void SetAnchoredPosition(Vec2 position);

  // The widget's own rect, unscaled, with the pivot at the origin.
  Rect rect() const;
  float width() const { return rect().width; }
  float height() const { return rect().height; }
  // Sets the size along one axis by adjusting sizeDelta, keeping the anchors.
  void SetWidth(float width);
  void SetHeight(float height);

  // The rect on the canvas, through every parent's layout and scale.
  Rect WorldRect() const;
  // The pivot on the screen, in pixels with the origin bottom-left.
  Vec2 ScreenPosition() const;

  // An object's layout frame: canvas point = origin + scale * local point, where local
  // points are relative to the object's pivot and `local` is its unscaled rect.
  struct Frame {
    Vec2 origin{0.0f};
    Vec2 scale{1.0f};
    Rect local;
    Rect World() const { return Rect::FromCorners(origin + scale * local.min(), origin + scale * local.max()); }
  };
  // The frame of a whole canvas on this engine's screen.
  static Frame CanvasFrame(const Engine& engine);
  // The frame of a child laid out in its parent's frame (a canvas resets to the full screen).
  static Frame ChildFrame(const Frame& parent, const GameObject& child);
  // The frame of any object under a canvas, walked up through its parents; an object under
  // no canvas is laid out as if its root sat on one.
  static Frame FrameOf(const GameObject& object);
  static Rect WorldRectOf(const GameObject& object) { return FrameOf(object).World(); }

private:
  void SetSizeOnAxis(int axis, float size);
};

}  // namespace engine
