#pragma once
#include <functional>

namespace engine {

// A short vibration of the device, where it has a motor the page or app can reach (a phone's
// browser: the Vibration API). The backend that can vibrate sets `motor`; elsewhere a request
// is only counted. Main thread only.
class Haptics {
public:
  static inline std::function<void(int milliseconds)> motor;
  static inline int requests = 0;

  static void Vibrate(int milliseconds) {
    if (milliseconds <= 0) return;
    ++requests;
    if (motor) motor(milliseconds);
  }
};

}  // namespace engine
