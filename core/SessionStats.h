#pragma once

// Statistics of one game: saved with the session and reported when the game ends.
struct SessionStats {
  int currentHighestMerge = 0;
  int bestMerge = 0;
  int occuredPowerups = 0;
  int collectedBombs = 0;
  int collectedMagnets = 0;
  int occuredExtraBalls = 0;
  int collectedExtraBalls = 0;
  int usedBombs = 0;
  int usedMagnets = 0;
  int comboCount = 0;
  int maxComboReached = 0;
  int filledRainbows = 0;
  int usedRainbows = 0;
  int startingTheme = 0;
  int endingTheme = 0;
  int ballLevelUpPromptCount = 0;
  int ballLevelUpPromptClick = 0;
  int ballLevelUpCount = 0;
  int isHeadStartPrompted = 0;
  int isHeadStartUsed = 0;
  int score = 0;
  int bestScore = 0;

  bool operator==(const SessionStats&) const = default;
};
