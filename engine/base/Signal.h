#pragma once
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

// A typed event: the layer that raises it names no listener, and the layers above connect to
// it. Listeners hear a raise in the order they connected. No list changes under a raise: a
// listener disconnected during it is skipped from then on, one connected during it first hears
// the next raise (so a listener may disconnect itself or connect another).
template <class... Args>
class Signal {
public:
  using Id = uint64_t;
  using Slot = std::function<void(Args...)>;

  Signal() = default;
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  Id Connect(Slot slot) {
    (_raising > 0 ? _joining : _slots).push_back({++_lastId, std::move(slot)});
    return _lastId;
  }

  void Disconnect(Id id) {
    for (auto* list : {&_slots, &_joining})
      for (Entry& e : *list)
        if (e.id == id) e.id = 0;
    if (_raising == 0) Settle();
  }

  void Raise(Args... args) {
    ++_raising;
    for (size_t i = 0, n = _slots.size(); i < n; ++i)
      if (_slots[i].id != 0) _slots[i].slot(args...);
    if (--_raising == 0) Settle();
  }

  // Listeners connected now (those joining during a raise included).
  size_t listenerCount() const {
    size_t n = 0;
    for (const auto* list : {&_slots, &_joining})
      for (const Entry& e : *list) n += e.id != 0 ? 1 : 0;
    return n;
  }

private:
  struct Entry {
    Id id;
    Slot slot;
  };

  void Settle() {
    std::erase_if(_slots, [](const Entry& e) { return e.id == 0; });
    for (Entry& e : _joining)
      if (e.id != 0) _slots.push_back(std::move(e));
    _joining.clear();
  }

  std::vector<Entry> _slots;
  std::vector<Entry> _joining;
  Id _lastId = 0;
  int _raising = 0;
};

// A connection that ends with its owner: a listener gone never hears a later raise.
template <class... Args>
class Connection {
public:
  Connection() = default;
  Connection(Signal<Args...>& signal, typename Signal<Args...>::Slot slot)
      : _signal(&signal), _id(signal.Connect(std::move(slot))) {}
  Connection(Connection&& other) noexcept
      : _signal(std::exchange(other._signal, nullptr)), _id(std::exchange(other._id, 0)) {}
  Connection& operator=(Connection&& other) noexcept {
    if (this != &other) {
      Disconnect();
      _signal = std::exchange(other._signal, nullptr);
      _id = std::exchange(other._id, 0);
    }
    return *this;
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { Disconnect(); }

  void Disconnect() {
    if (_signal) _signal->Disconnect(_id);
    _signal = nullptr;
    _id = 0;
  }
  bool connected() const { return _signal != nullptr; }

private:
  Signal<Args...>* _signal = nullptr;
  typename Signal<Args...>::Id _id = 0;
};

}  // namespace engine
