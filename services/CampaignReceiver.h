#pragma once
#include <string>

// Who applies a deep link once it reaches the main thread. The game controller provides it
// when it wakes; the services never include the layers above them.
class CampaignReceiver {
public:
  static inline CampaignReceiver* instance = nullptr;

  // Applies a deep link such as "orbvane://play?theme=2"; main thread only.
  virtual void UserAcquiredThroughCampaign(const std::string& deeplinkURL) = 0;

protected:
  ~CampaignReceiver() = default;
};
