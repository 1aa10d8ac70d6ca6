#include "game/BoardLayout.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace boardlayout {
namespace {

using engine::Vec2;

// Pushes leave this much air, so balls just touch after the last push without a contact.
constexpr float kAir = 2.0e-3f;
// Once balls are being parted, closer than the diameter by this much still counts.
constexpr float kTolerance = 1.0e-3f;
constexpr int kRelaxPasses = 120;
// A board so large that it holds more than this is not a board any scene builds.
constexpr size_t kMaxLattice = 1 << 14;

bool Usable(float radius, Vec2 min, Vec2 max) {
  return std::isfinite(radius) && radius > 0.0f && std::isfinite(min.x) && std::isfinite(min.y) &&
         std::isfinite(max.x) && std::isfinite(max.y) && max.x >= min.x && max.y >= min.y;
}

Vec2 Inside(Vec2 c, Vec2 min, Vec2 max) {
  if (!std::isfinite(c.x) || !std::isfinite(c.y)) return (min + max) * 0.5f;
  return glm::clamp(c, min, max);
}

// Rows of touching balls, every other row shifted by a radius: the densest packing.
std::vector<Vec2> Lattice(float radius, Vec2 min, Vec2 max) {
  std::vector<Vec2> points;
  const float d = 2.0f * radius + kAir;
  const float rowStep = d * 0.8660254f;
  for (size_t row = 0; row < kMaxLattice; ++row) {
    const float y = min.y + float(row) * rowStep;
    if (y > max.y + 1e-4f) break;
    for (float x = min.x + (row % 2 ? d * 0.5f : 0.0f); x <= max.x + 1e-4f; x += d) {
      points.push_back(glm::clamp(Vec2(x, y), min, max));
      if (points.size() >= kMaxLattice) return points;
    }
  }
  return points;
}

// Buckets of ball indices by cell, cells one diameter wide: a ball only meets its 3x3 cells.
class Grid {
public:
  explicit Grid(float cell) : _cell(cell) {}
  void Clear() { _cells.clear(); }
  void Add(size_t index, Vec2 c) { _cells[Key(Cell(c.x), Cell(c.y))].push_back(index); }
  template <class F>
  void Near(Vec2 c, F&& f) const {
    const long long cx = Cell(c.x), cy = Cell(c.y);
    for (long long dx = -1; dx <= 1; ++dx)
      for (long long dy = -1; dy <= 1; ++dy) {
        auto it = _cells.find(Key(cx + dx, cy + dy));
        if (it == _cells.end()) continue;
        for (size_t i : it->second) f(i);
      }
  }

private:
  long long Cell(float v) const {
    // Held well inside long long, so a far-off coordinate converts without overflow.
    return (long long)std::clamp(std::floor(double(v) / double(_cell)), -1e12, 1e12);
  }
  static long long Key(long long x, long long y) { return x * 1000003LL + y; }
  float _cell;
  std::unordered_map<long long, std::vector<size_t>> _cells;
};

}  // namespace

size_t Capacity(float radius, Vec2 min, Vec2 max) {
  if (!Usable(radius, min, max)) return 0;
  return Lattice(radius, min, max).size();
}

std::vector<bool> Separate(std::vector<Vec2>& centres, float radius, Vec2 min, Vec2 max) {
  std::vector<bool> placed(centres.size(), false);
  if (!Usable(radius, min, max)) return placed;
  for (Vec2& c : centres) c = Inside(c, min, max);
  const std::vector<Vec2> lattice = Lattice(radius, min, max);
  // More balls than the board holds can never all fit: the last ones are left out at once.
  const size_t n = std::min(centres.size(), lattice.size());
  const float d = 2.0f * radius;

  Grid grid(d);
  // A board as play leaves it (balls touching, pressed together by the slop) stays as it is.
  bool overlapping = false;
  for (size_t i = 0; i < n && !overlapping; ++i) grid.Add(i, centres[i]);
  for (size_t i = 0; i < n && !overlapping; ++i)
    grid.Near(centres[i], [&](size_t j) {
      const Vec2 delta = centres[j] - centres[i];
      if (j > i && glm::dot(delta, delta) < (d - kOverlapTolerance) * (d - kOverlapTolerance)) overlapping = true;
    });
  if (!overlapping) {
    std::fill(placed.begin(), placed.begin() + std::ptrdiff_t(n), true);
    return placed;
  }

  // Push overlapping pairs apart, half each, then back inside; a few passes settle a stack.
  for (int pass = 0; pass < kRelaxPasses; ++pass) {
    grid.Clear();
    for (size_t i = 0; i < n; ++i) grid.Add(i, centres[i]);
    bool moved = false;
    for (size_t i = 0; i < n; ++i) {
      grid.Near(centres[i], [&](size_t j) {
        if (j <= i) return;
        Vec2 delta = centres[j] - centres[i];
        const float dist2 = glm::dot(delta, delta);
        if (dist2 >= (d - kTolerance) * (d - kTolerance)) return;
        const float dist = std::sqrt(dist2);
        // Balls on one spot part along a direction fixed by their indices (golden angle).
        const float angle = float(i * 7 + j) * 2.3999632f;
        const Vec2 dir = dist > 1e-5f ? delta / dist : Vec2(std::cos(angle), std::sin(angle));
        const float push = (d + kAir - dist) * 0.5f;
        centres[i] = glm::clamp(centres[i] - dir * push, min, max);
        centres[j] = glm::clamp(centres[j] + dir * push, min, max);
        moved = true;
      });
    }
    if (!moved) break;
  }

  // Keep, in order, each ball that overlaps none kept before it; move the others to the
  // nearest free spot of the packing, or leave them out when there is none.
  auto settle = [&](std::vector<Vec2>& at, bool keepFree) {
    std::vector<bool> done(at.size(), false);
    Grid kept(d);
    auto overlapsKept = [&](Vec2 c) {
      bool hit = false;
      kept.Near(c, [&](size_t k) {
        const Vec2 delta = at[k] - c;
        if (glm::dot(delta, delta) < (d - kTolerance) * (d - kTolerance)) hit = true;
      });
      return hit;
    };
    for (size_t i = 0; i < n; ++i) {
      if (!keepFree || overlapsKept(at[i])) {
        float best = INFINITY;
        const Vec2* spot = nullptr;
        for (const Vec2& p : lattice) {
          const Vec2 delta = p - at[i];
          const float dist2 = glm::dot(delta, delta);
          if (dist2 < best && !overlapsKept(p)) {
            best = dist2;
            spot = &p;
          }
        }
        if (!spot) continue;
        at[i] = *spot;
      }
      done[i] = true;
      kept.Add(i, at[i]);
    }
    return done;
  };
  std::vector<Vec2> kept = centres;
  std::vector<bool> keptDone = settle(kept, true);
  const auto count = [](const std::vector<bool>& v) { return size_t(std::count(v.begin(), v.end(), true)); };
  if (count(keptDone) < n) {
    // Too crowded for that: every ball takes the nearest free spot of the packing, which has
    // a spot for each.
    std::vector<Vec2> snapped = centres;
    std::vector<bool> snappedDone = settle(snapped, false);
    if (count(snappedDone) > count(keptDone)) {
      kept = std::move(snapped);
      keptDone = std::move(snappedDone);
    }
  }
  centres = std::move(kept);
  placed = std::move(keptDone);
  return placed;
}

}  // namespace boardlayout
