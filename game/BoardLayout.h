#pragma once
#include <cstddef>
#include <vector>

#include "engine/base/Math.h"

// Places restored balls so no two overlap and every centre stays inside the board's centre
// rectangle. Physics alone would push a stack of overlapping balls apart with whatever force
// the overlap makes, and a stack at a wall would come out on its far side.
namespace boardlayout {

// Balls at rest in play press into each other and into the walls by a few millimetres (the
// physics' slop); closer than the diameter by less than this is touching, not overlapping.
constexpr float kOverlapTolerance = 0.02f;

// How many balls of this radius the rectangle of allowed centres holds, packed in rows.
size_t Capacity(float radius, engine::Vec2 min, engine::Vec2 max);

// Moves the centres the least it can so that no two lie closer than 2 * radius and all lie
// inside [min, max] (a non-finite centre starts from the middle). Balls are kept in order;
// one that finds no room anywhere is left out: the result tells, per centre, whether it was
// placed. Deterministic.
std::vector<bool> Separate(std::vector<engine::Vec2>& centres, float radius, engine::Vec2 min, engine::Vec2 max);

}  // namespace boardlayout
