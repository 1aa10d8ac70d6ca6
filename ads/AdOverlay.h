#pragma once
#include <functional>

#include "engine/scene/Component.h"

namespace engine {
class Button;
class GameObject;
class Text;
}  // namespace engine

// A full-screen ad on the interface: it covers the board (so presses never reach it), counts
// down in game time and offers a close control. It reports once how it ended: `completed` is
// true when it ran its whole length. Built by the local ads network with Create.
class AdOverlay : public engine::ComponentT<AdOverlay> {
public:
  // Seconds the ad runs; it ends by itself then.
  float duration = 5.0f;
  // Seconds before the close control works.
  float closeDelay = 0.0f;
  // The countdown reads "Reward in N" for a rewarded video, else "Ad N".
  bool rewarded = false;
  std::function<void(bool completed)> onFinished;

  engine::Text* countdownTxt = nullptr;
  engine::Button* closeButton = nullptr;

  // A new overlay as the topmost child of the canvas object.
  static AdOverlay& Create(engine::Engine& engine, engine::GameObject& canvasObject, bool rewarded, float duration,
                           float closeDelay);

  float elapsed() const { return _elapsed; }
  bool finished() const { return _finished; }
  // The close control: ends the ad early (a rewarded video then earns nothing).
  void Close();

  void Update() override;

private:
  void Finish(bool completed);
  void RefreshCountdown();

  float _elapsed = 0.0f;
  bool _finished = false;
};
