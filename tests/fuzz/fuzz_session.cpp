// The saved session (SessionData.json): reading any text, the range checks, and laying the
// board balls out inside the board without overlaps.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/BoardLayout.h"
#include "game/GameSaveData.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  std::vector<std::string> problems;
  const auto save = GameSaveData::FromText(text, error, &problems);
  if (!save) return 0;
  FUZZ_CHECK(save->currentScore >= 0);
  FUZZ_CHECK(save->currentHealth >= 0.0f && save->currentHealth <= 100.0f);
  for (const int stock : save->powerupCounts.counts) FUZZ_CHECK(stock >= 0 && stock <= GameSaveData::kMaxStock);
  FUZZ_CHECK(save->currentBallCount >= -GameSaveData::kMaxCounter && save->currentBallCount <= GameSaveData::kMaxCounter);

  // What is written back reads back the same.
  std::string again;
  const auto reread = GameSaveData::FromText(save->ToText(), again);
  FUZZ_CHECK(reread && *reread == *save);

  // The restore's layout, on the shipped board.
  const engine::Vec2 min(-4.85f, -6.8f), max(4.85f, 5.6f);
  std::vector<engine::Vec2> centres;
  for (const BallData& b : save->balls) {
    FUZZ_CHECK(std::isfinite(b.position.x) && std::isfinite(b.position.y));
    if (!b.shootable) centres.emplace_back(b.position.x, b.position.y);
  }
  const std::vector<bool> placed = boardlayout::Separate(centres, 0.5f, min, max);
  FUZZ_CHECK(placed.size() == centres.size());
  std::vector<engine::Vec2> kept;
  for (size_t i = 0; i < centres.size(); ++i) {
    if (!placed[i]) continue;
    const engine::Vec2 c = centres[i];
    FUZZ_CHECK(c.x >= min.x && c.x <= max.x && c.y >= min.y && c.y <= max.y);
    for (const engine::Vec2& k : kept) FUZZ_CHECK(glm::distance(c, k) >= 1.0f - boardlayout::kOverlapTolerance - 1e-4f);
    kept.push_back(c);
  }
  FUZZ_CHECK(kept.size() <= boardlayout::Capacity(0.5f, min, max));
  return 0;
}
