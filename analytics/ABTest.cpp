#include "analytics/ABTest.h"

#include <cmath>

#include "engine/scene/Engine.h"
#include "engine/base/Log.h"
#include "engine/storage/Preferences.h"

namespace Marrowby::Analytics {

float ABTest::RandomNumber() {
  engine::Engine* eng = engine::Engine::Current();
  if (randomNumberCache < 0.0f && eng) randomNumberCache = eng->prefs().GetFloat(PreferenceKey(), -1.0f);
  if (randomNumberCache < 0.0f) {
    if (!eng) {
      // Without the store the number could not be kept, and the group would change next run.
      engine::Log::Error("ABTest " + Name + ": no running engine to draw the test number");
      return randomNumberCache;
    }
    randomNumberCache = eng->random().Value();
    eng->prefs().SetFloat(PreferenceKey(), randomNumberCache);
  }
  return randomNumberCache;
}

int32_t ABTest::GroupFor(float randomNumber, float percent, int32_t groupCount) {
  if (!(randomNumber < percent)) return 0;
  const float scaled = (randomNumber / percent) * float(groupCount);
  return int32_t(std::ceil(scaled));
}

int32_t ABTest::GroupID() { return GroupFor(RandomNumber(), Percent, GroupCount); }

}  // namespace Marrowby::Analytics
