/*
 * Computes where widgets lie by chaining frames from the canvas down to the object. FrameOf
 * recurses up to the nearest canvas, or to the root if there is none, and ChildFrame then applies
 * one level of anchors, pivot, position and scale on the way back. The rect and position queries
 * all read the resulting frame, which is rebuilt on each call, so there is no layout cache to
 * invalidate.
 */
#include "engine/ui/RectTransform.h"

#include <cmath>
#include <string>

#include "engine/ui/Canvas.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/base/Log.h"

namespace engine {

Vec2 RectTransform::anchoredPosition() const {
  const Vec3 p = transform().localPosition();
  return {p.x, p.y};
}

void RectTransform::SetAnchoredPosition(Vec2 position) {
  // The local z is read back and kept, since only x and y belong to the layout.
  const Vec3 p = transform().localPosition();
  transform().SetLocalPosition({position.x, position.y, p.z});
}

Rect RectTransform::rect() const { return FrameOf(gameObject()).local; }

void RectTransform::SetWidth(float width) { SetSizeOnAxis(0, width); }
void RectTransform::SetHeight(float height) { SetSizeOnAxis(1, height); }

void RectTransform::SetSizeOnAxis(int axis, float size) {
  if (!std::isfinite(size)) {
    Log::Warning("RectTransform \"" + gameObject().name + "\": size " + std::to_string(size) + " ignored");
    return;
  }
  const GameObject* parent = gameObject().parent();
  const Frame parentFrame = parent ? FrameOf(*parent) : CanvasFrame(engine());
  // The anchors' span is taken off because layout adds it back. With anchors 0 and 1 in a parent
  // 1000 wide, a width of 800 stores a sizeDelta of -200. The stored value fits the parent's
  // present size, so a stretched widget changes size again when its parent does.
  const float span = (anchorMax[axis] - anchorMin[axis]) * parentFrame.local.size()[axis];
  sizeDelta[axis] = size - span;
}

Rect RectTransform::WorldRect() const { return FrameOf(gameObject()).World(); }

Vec2 RectTransform::ScreenPosition() const {
  const Frame frame = FrameOf(gameObject());
  const Canvas* canvas = Canvas::FindCanvas(gameObject());
  return canvas ? canvas->CanvasToScreen(frame.origin) : frame.origin * Canvas::ScaleFactorOf(engine());
}

RectTransform::Frame RectTransform::CanvasFrame(const Engine& engine) {
  Frame frame;
  frame.local = {0.0f, 0.0f, Canvas::SizeOf(engine).x, Canvas::SizeOf(engine).y};
  return frame;
}

RectTransform::Frame RectTransform::ChildFrame(const Frame& parent, const GameObject& child) {
  if (child.GetComponent<Canvas>()) return CanvasFrame(child.engine());
  const Vec3 position = child.transform().localPosition();
  const Vec3 scale = child.transform().localScale();
  Frame frame;
  // The object's own scale goes into its frame but not into its origin, which uses the parent's
  // scale alone. That is what makes a widget scale about its pivot.
  frame.scale = parent.scale * Vec2(scale.x, scale.y);
  const auto* rt = child.GetComponent<RectTransform>();
  if (!rt) {
    frame.origin = parent.origin + parent.scale * Vec2(position.x, position.y);
    frame.local = parent.local;
    return frame;
  }
  const Vec2 parentMin = parent.local.min();
  const Vec2 parentSize = parent.local.size();
  const Vec2 anchorLo = parentMin + rt->anchorMin * parentSize;
  const Vec2 anchorHi = parentMin + rt->anchorMax * parentSize;
  // A negative size draws and hits nothing, rather than flipping the rect.
  const Vec2 size = glm::max((rt->anchorMax - rt->anchorMin) * parentSize + rt->sizeDelta, Vec2(0.0f));
  // The pivot also picks the reference point between the anchors: with anchors at 0 and 200 and a
  // pivot of 0.25, the position is measured from 50.
  const Vec2 pivotInParent = glm::mix(anchorLo, anchorHi, rt->pivot) + Vec2(position.x, position.y);
  frame.origin = parent.origin + parent.scale * pivotInParent;
  const Vec2 lo = -rt->pivot * size;
  frame.local = {lo.x, lo.y, size.x, size.y};
  return frame;
}

RectTransform::Frame RectTransform::FrameOf(const GameObject& object) {
  if (object.GetComponent<Canvas>()) return CanvasFrame(object.engine());
  const GameObject* parent = object.parent();
  return ChildFrame(parent ? FrameOf(*parent) : CanvasFrame(object.engine()), object);
}

}  // namespace engine
