/*
 * Holds delayed calls in _pending until RunDue moves those that are due into _due, sorts them and
 * runs them. The split lets a running call schedule or cancel others: adding touches only
 * _pending, and cancelling merely marks entries in _due, which the loop is walking by index.
 */
#include "engine/scene/Invoker.h"

#include <algorithm>

#include "engine/scene/Time.h"

namespace engine {

void Invoker::Add(Component* owner, const MethodKey& key, Thunk thunk, double dueTime) {
  _pending.push_back({owner, key, thunk, dueTime, _seq++, false});
}

void Invoker::Cancel(const Component* owner, const MethodKey& key) {
  std::erase_if(_pending, [&](const Call& c) { return c.owner == owner && c.key == key; });
  for (Call& c : _due)
    if (c.owner == owner && c.key == key) c.cancelled = true;
}

void Invoker::CancelAll(const Component* owner) {
  std::erase_if(_pending, [&](const Call& c) { return c.owner == owner; });
  for (Call& c : _due)
    if (c.owner == owner) c.cancelled = true;
}

// Calls already moved to _due don't count, so a method asking about itself while it runs gets
// false unless it was scheduled again.
bool Invoker::IsPending(const Component* owner, const MethodKey& key) const {
  return std::any_of(_pending.begin(), _pending.end(),
                     [&](const Call& c) { return c.owner == owner && c.key == key; });
}

bool Invoker::IsPending(const Component* owner) const {
  return std::any_of(_pending.begin(), _pending.end(), [&](const Call& c) { return c.owner == owner; });
}

void Invoker::RunDue(double now) {
  if (_pending.empty()) return;
  // Absorbs rounding in the due time. Both passes below must use this same raised value, or a call
  // could be run and also kept.
  now += Time::kEpsilon;
  // Calls made while these run (even with no delay) wait for the next frame.
  for (const Call& c : _pending)
    if (c.due <= now) _due.push_back(c);
  if (_due.empty()) return;
  std::erase_if(_pending, [&](const Call& c) { return c.due <= now; });
  // Calls due at 1.0 (seq 5), 0.5 (seq 7) and 1.0 (seq 3) run as 7, 3, 5.
  std::sort(_due.begin(), _due.end(),
            [](const Call& a, const Call& b) { return a.due != b.due ? a.due < b.due : a.seq < b.seq; });
  for (size_t i = 0; i < _due.size(); ++i) {
    if (_due[i].cancelled) continue;
    const Call c = _due[i];
    c.thunk(c.owner, c.key);
  }
  _due.clear();
}

}  // namespace engine
