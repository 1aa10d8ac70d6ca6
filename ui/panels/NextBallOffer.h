#pragma once

namespace engine {
class Engine;
class GameObject;
class RectTransform;
class Text;
}  // namespace engine
class HudKit;

// The tap target of the next-ball offer. The offer itself is a bubble on the board (the game's),
// so this button follows it on screen while it shows; a tap plays the video that pays for it.
class NextBallOffer {
public:
  engine::RectTransform* button = nullptr;
  engine::Text* caption = nullptr;  // under the bubble: what the video gives

  void Build(const HudKit& kit, engine::GameObject& canvas);
  // Each frame: over the bubble and as big as it, or hidden with it.
  void Follow(const engine::Engine& engine);
  void OnWatchClicked();
};
