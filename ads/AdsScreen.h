#pragma once

namespace engine {
class GameObject;
}

// What the ad manager asks of the screen it shows ads on. The panels provide it when they
// wake; the ads never include the interface above them.
class AdsScreen {
public:
  static inline AdsScreen* instance = nullptr;

  // Where the local stand-in draws its ads when the scene names no parent: the input canvas.
  virtual engine::GameObject* AdOverlayParent() const = 0;
  virtual void OnBannerShow() = 0;
  virtual void OnBannerHide() = 0;

protected:
  ~AdsScreen() = default;
};
