#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "engine/base/Color.h"
#include "engine/base/Math.h"
#include "engine/raster/BandWorkers.h"
#include "engine/raster/PixelBuffer.h"
#include "engine/raster/Shapes.h"

namespace engine {

class SphereRasterizer;
struct CubeMap;

// A frame's drawing on the CPU, queued and then drawn in bands of rows by a few threads at
// once, each band replaying the queue in order: a band's part of the frame stays in its core's
// cache while every drawing goes over it. Every pixel comes out as drawing one by one would
// make it. What the queue points at (masks, spheres and their maps, a blit's source) must
// outlast the next Run.
//
// A backend may queue copies of pictures only it knows how to blend (Blit): it draws them,
// band by band, in DrawBlit.
class FrameQueue {
public:
  // `threads` for the BandWorkers; `bands` is clamped to 1..the frame's height.
  FrameQueue(const PixelBuffer& frame, int threads, int bands);
  virtual ~FrameQueue();
  FrameQueue(const FrameQueue&) = delete;
  FrameQueue& operator=(const FrameQueue&) = delete;

  const PixelBuffer& frame() const { return _frame; }
  int threads() const { return _workers.threads(); }
  int bands() const { return _bands; }

  void Rect(const RectF& rect, Rgba8 color);
  void Triangle(Vec2 a, Vec2 b, Vec2 c, Rgba8 color);
  // The mask of `radius` with its box's corner at (left, top); see BlendDisc for the hole.
  void Disc(const DiscMask& mask, int left, int top, int radius, Color color, const Vec2* holeCentre = nullptr,
            float holeRadius = 0.0f);
  void Ring(Vec2 centre, float outer, float inner, Color color);
  // A sphere drawn by SphereRasterizer::DrawRows (its tables for `size` already built).
  void Sphere(const SphereRasterizer& sphere, const CubeMap& map, const Quat& rotation, int size, int left, int top);
  // The backend's picture `source`, `height` rows tall, at (x, y); `version` tells its pixels
  // apart for SameAsShown.
  void Blit(const void* source, uint64_t version, int x, int y, int height);

  bool empty() const { return _ops.empty(); }
  // Counts the runs: a blit queued in run n reads its source until runs() passes n.
  uint64_t runs() const { return _runs; }
  // Draws everything queued and empties the queue.
  void Run();
  // No run is due soon (the frame is finished): the threads rest.
  void Rest() { _workers.Rest(); }

  // A frame shown as the queue draws it may be skipped when its queue is the one last shown.
  // KeepAsShown remembers this queue (`whole`: nothing else drew on the frame); SameAsShown
  // compares with it; Drop forgets the queue undrawn.
  void KeepAsShown(bool whole);
  bool SameAsShown() const { return _shownWhole && _ops == _shown; }
  void Drop() { _ops.clear(); }

protected:
  // Called as the first drawing of a run is queued: whatever else draws on the frame must
  // finish before it.
  virtual void Started() {}
  // The rows [rowFrom, rowTo) of a queued Blit in one band (never empty, within the frame),
  // on one of the threads.
  virtual void DrawBlit(const void* source, int x, int y, int rowFrom, int rowTo, int thread) {
    (void)source, (void)x, (void)y, (void)rowFrom, (void)rowTo, (void)thread;
  }

private:
  struct Op {
    enum class Kind : uint8_t { Rect, Triangle, Disc, Ring, Sphere, Blit };
    Kind kind = Kind::Rect;
    bool hole = false;
    Rgba8 rgba{};
    int top = 0, bottom = 0;
    // Disc: its box's corner and radius; sphere: corner and size; blit: the corner.
    int x = 0, y = 0, size = 0;
    Color color;
    RectF rect{};
    // Triangle: its corners; ring: p[0] the centre; disc: p[0] the hole's centre.
    Vec2 p[3]{};
    // Ring: outer and inner radius; disc: the hole's radius.
    float r0 = 0.0f, r1 = 0.0f;
    const DiscMask* mask = nullptr;
    const SphereRasterizer* sphere = nullptr;
    const CubeMap* map = nullptr;
    Quat rotation{};
    const void* source = nullptr;
    uint64_t sourceVersion = 0;

    // The same drawing on the same pixels: every field that reaches the frame.
    bool operator==(const Op& o) const;
  };
  void Add(const Op& op);
  // Adds an op whose box has its corner at (x, y) and is `height` rows tall.
  void AddAt(Op& op, int x, int y, int height);
  static void Job(void* self, int band, int thread);
  void Band(int band, int thread);

  PixelBuffer _frame;
  BandWorkers _workers;
  int _bands = 1;
  std::vector<Op> _ops;
  // The queue of the frame on screen, when the queue drew all of it.
  std::vector<Op> _shown;
  bool _shownWhole = false;
  uint64_t _runs = 1;
  // Each thread's scratch row for spheres.
  std::array<std::vector<uint32_t>, BandWorkers::kMaxThreads> _albedo;
  size_t _albedoSize = 0;
};

}  // namespace engine
