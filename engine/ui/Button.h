#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/scene/Component.h"

namespace engine {

// A clickable widget; its Graphic (on the same object or a child) catches the pointer.
class Button : public ComponentT<Button> {
public:
  // The handlers a click calls, in the order they were added.
  class ClickEvent {
  public:
    void AddListener(std::function<void()> listener);
    void RemoveAllListeners() { _listeners.clear(); }
    size_t listenerCount() const { return _listeners.size(); }
    // A handler may add or remove handlers; the change applies from the next click.
    void Invoke(const std::string& owner) const;

  private:
    std::vector<std::function<void()>> _listeners;
  };

  bool interactable = true;
  ClickEvent onClick;

  // Its own flag and that of every canvas group above it.
  bool IsInteractable() const;
  // Calls the handlers when the button is active, enabled and interactable; returns
  // whether it did.
  bool Click();

  void OnDisable() override;
};

}  // namespace engine
