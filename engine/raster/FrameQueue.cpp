/*
 * Records drawing calls as ops and later replays them over the frame on several threads. Each
 * drawing method fills one Op with copied parameters, borrowed pointers and the rows it may touch.
 * Run hands the bands to BandWorkers, and Band walks the whole queue for its own rows. Bands share
 * no row, so the blending needs no lock between them, and queue order decides what ends on top.
 */
#include "engine/raster/FrameQueue.h"

#include <algorithm>
#include <cmath>

#include "engine/raster/SphereRasterizer.h"

namespace engine {

FrameQueue::FrameQueue(const PixelBuffer& frame, int threads, int bands) : _frame(frame), _workers(threads) {
  // The inner max keeps the clamp's bounds in order for a frame without rows.
  _bands = std::clamp(bands, 1, std::max(1, std::min(frame.height, BandWorkers::kMaxParts)));
  _ops.reserve(4096);
}

FrameQueue::~FrameQueue() = default;

bool FrameQueue::Op::operator==(const Op& o) const {
  // Masks, spheres and maps compare by address; only a blit's version reveals new contents behind
  // the same pointer.
  return kind == o.kind && hole == o.hole && rgba.r == o.rgba.r && rgba.g == o.rgba.g && rgba.b == o.rgba.b &&
         rgba.a == o.rgba.a && top == o.top && bottom == o.bottom && x == o.x && y == o.y && size == o.size &&
         color == o.color && rect == o.rect && p[0] == o.p[0] && p[1] == o.p[1] && p[2] == o.p[2] && r0 == o.r0 &&
         r1 == o.r1 && mask == o.mask && sphere == o.sphere && map == o.map && rotation == o.rotation &&
         source == o.source && sourceVersion == o.sourceVersion;
}

void FrameQueue::Add(const Op& op) {
  if (op.bottom <= op.top) return;
  // An op clipped to no rows has already returned, so it never triggers Started.
  if (_ops.empty()) Started();
  _ops.push_back(op);
}

void FrameQueue::AddAt(Op& op, int x, int y, int height) {
  op.x = x;
  op.y = y;
  op.top = std::max(0, y);
  // Only the row range is clipped: y = -3 with height 8 gives rows 0 to 5, while op.y stays -3 so
  // the blending still finds the right source row.
  op.bottom = std::min(_frame.height, y + height);
  Add(op);
}

void FrameQueue::Rect(const RectF& rect, Rgba8 color) {
  Op op;
  op.kind = Op::Kind::Rect;
  op.rect = rect;
  op.rgba = color;
  op.top = std::max(0, int(rect.y));
  // Truncates and keeps at least one row exactly as BlendRect does, so no band it touches is
  // skipped.
  op.bottom = std::min(_frame.height, int(rect.y) + std::max(int(rect.h), 1));
  Add(op);
}

void FrameQueue::Triangle(Vec2 a, Vec2 b, Vec2 c, Rgba8 color) {
  Op op;
  op.kind = Op::Kind::Triangle;
  op.p[0] = a;
  op.p[1] = b;
  op.p[2] = c;
  op.rgba = color;
  // The rows its corners span, cut to whole pixels as the triangle is.
  const float lo = std::min({a.y, b.y, c.y}), hi = std::max({a.y, b.y, c.y});
  op.top = std::max(0, int(std::floor(lo)) - 1);
  op.bottom = std::min(_frame.height, int(std::ceil(hi)) + 1);
  Add(op);
}

void FrameQueue::Disc(const DiscMask& mask, int left, int top, int radius, Color color, const Vec2* holeCentre,
                      float holeRadius) {
  Op op;
  op.kind = Op::Kind::Disc;
  op.mask = &mask;
  op.size = radius;
  op.color = color;
  if (holeCentre) {
    op.hole = true;
    // Copied, so the caller's centre need not outlive this call.
    op.p[0] = *holeCentre;
    op.r0 = holeRadius;
  }
  AddAt(op, left, top, 2 * radius);
}

void FrameQueue::Ring(Vec2 centre, float outer, float inner, Color color) {
  Op op;
  op.kind = Op::Kind::Ring;
  op.p[0] = centre;
  op.r0 = outer;
  op.r1 = inner;
  op.color = color;
  op.top = std::max(0, int(std::floor(centre.y - outer)));
  op.bottom = std::min(_frame.height, int(std::ceil(centre.y + outer)));
  Add(op);
}

void FrameQueue::Sphere(const SphereRasterizer& sphere, const CubeMap& map, const Quat& rotation, int size, int left,
                        int top) {
  // Scratch rows grow here, while no run is active, so the threads never allocate them.
  if (size_t(size) > _albedoSize) {
    _albedoSize = size_t(size);
    for (auto& a : _albedo) a.resize(_albedoSize);
  }
  Op op;
  op.kind = Op::Kind::Sphere;
  op.sphere = &sphere;
  op.map = &map;
  op.rotation = rotation;
  op.size = size;
  AddAt(op, left, top, size);
}

void FrameQueue::Blit(const void* source, uint64_t version, int x, int y, int height) {
  Op op;
  op.kind = Op::Kind::Blit;
  op.source = source;
  op.sourceVersion = version;
  AddAt(op, x, y, height);
}

void FrameQueue::Run() {
  if (_ops.empty()) return;
  // Returns only when every band is done, which makes clearing the queue safe.
  _workers.Run(&Job, this, _bands);
  ++_runs;
  _ops.clear();
}

void FrameQueue::KeepAsShown(bool whole) {
  // Must come before Run or Drop, since both empty the queue.
  _shown.assign(_ops.begin(), _ops.end());
  _shownWhole = whole;
}

void FrameQueue::Job(void* self, int band, int thread) { static_cast<FrameQueue*>(self)->Band(band, thread); }

void FrameQueue::Band(int band, int thread) {
  const int h = _frame.height;
  // Each band ends where the next begins: 10 rows in 4 bands split at 2, 5 and 7. The 64-bit
  // product cannot overflow.
  const int from = int(int64_t(h) * band / _bands), to = int(int64_t(h) * (band + 1) / _bands);
  for (const Op& op : _ops) {
    if (op.bottom <= from || op.top >= to) continue;
    switch (op.kind) {
      case Op::Kind::Rect: BlendRect(_frame, op.rect, op.rgba, from, to); break;
      case Op::Kind::Triangle: BlendTriangle(_frame, op.p[0], op.p[1], op.p[2], op.rgba, from, to); break;
      case Op::Kind::Disc:
        BlendDisc(_frame, *op.mask, op.x, op.y, op.size, op.color, op.hole ? &op.p[0] : nullptr, op.r0, from, to);
        break;
      case Op::Kind::Ring: BlendRing(_frame, op.p[0], op.r0, op.r1, op.color, from, to); break;
      case Op::Kind::Sphere:
        op.sphere->DrawRows(*op.map, op.rotation, op.size, _frame, op.x, op.y, from, to,
                            _albedo[size_t(thread)].data());
        break;
      case Op::Kind::Blit:
        DrawBlit(op.source, op.x, op.y, std::max(from, op.top), std::min(to, op.bottom), thread);
        break;
    }
  }
}

}  // namespace engine
