#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace engine {

class Component;

// Identifies a delayed call by its target and operation (a member function pointer),
// so one operation can be cancelled or queried without touching the others.
struct MethodKey {
  std::array<unsigned char, 2 * sizeof(void*)> bytes{};
  bool operator==(const MethodKey&) const = default;

  template <class C>
  static MethodKey Of(void (C::*method)()) {
    static_assert(sizeof(method) == sizeof(bytes), "single-inheritance member pointers only");
    MethodKey k;
    std::memcpy(k.bytes.data(), &method, sizeof(method));
    return k;
  }
  template <class C>
  void (C::*As() const)() {
    void (C::*method)();
    std::memcpy(&method, bytes.data(), sizeof(method));
    return method;
  }
};

// Delayed calls in game time. Due calls run in order of due time, then of scheduling.
class Invoker {
public:
  using Thunk = void (*)(Component*, const MethodKey&);

  Invoker() { _pending.reserve(64); _due.reserve(64); }
  void Add(Component* owner, const MethodKey& key, Thunk thunk, double dueTime);
  void Cancel(const Component* owner, const MethodKey& key);
  void CancelAll(const Component* owner);
  bool IsPending(const Component* owner, const MethodKey& key) const;
  bool IsPending(const Component* owner) const;
  void RunDue(double now);
  size_t Count() const { return _pending.size(); }

private:
  struct Call {
    Component* owner;
    MethodKey key;
    Thunk thunk;
    double due;
    uint64_t seq;
    bool cancelled;
  };
  std::vector<Call> _pending;
  std::vector<Call> _due;
  uint64_t _seq = 0;
};

}  // namespace engine
