/*
 * Keeps a button's click handlers and runs them when a click is allowed. Click tests the button's
 * state first, then Invoke calls the handlers one by one.
 */
#include "engine/ui/Button.h"

#include <exception>
#include <string>
#include <utility>

#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/scene/GameObject.h"
#include "engine/base/Log.h"

namespace engine {

void Button::ClickEvent::AddListener(std::function<void()> listener) {
  // Calling an empty std::function throws, so it is refused here and not at each click.
  if (!listener) {
    Log::Warning("Button: an empty click handler was not added");
    return;
  }
  _listeners.push_back(std::move(listener));
}

void Button::ClickEvent::Invoke(const std::string& owner) const {
  // A copy, so handlers that change the list don't pull it from under this loop.
  const std::vector<std::function<void()>> listeners = _listeners;
  for (const auto& listener : listeners) {
    // Each handler has its own try, so one that throws is logged and the rest still run.
    try {
      listener();
    } catch (const std::exception& e) {
      Log::Error("Button \"" + owner + "\": a click handler failed: " + e.what());
    } catch (...) {
      Log::Error("Button \"" + owner + "\": a click handler failed");
    }
  }
}

bool Button::IsInteractable() const { return interactable && CanvasGroup::GroupsAllowInteraction(gameObject()); }

bool Button::Click() {
  // Nothing runs on refusal; true means the handlers were called, even if one failed.
  if (!isActiveAndEnabled() || gameObject().isDestroyed() || !IsInteractable()) return false;
  onClick.Invoke(gameObject().name);
  return true;
}

void Button::OnDisable() {
  if (Canvas* canvas = Canvas::FindCanvas(gameObject())) canvas->ForgetPress(this);
}

}  // namespace engine
