#pragma once
#include <array>
#include <string_view>

#include "core/AudioType.h"
#include "core/SessionStats.h"

// The power-ups the player holds charges of, one entry each in PowerupType order.
enum class PowerupType { Dynamite = 0, Magnet = 1 };

// What a use does; the game runs one routine per kind.
enum class PowerupUse {
  Throw,      // the picture flies to the board's centre and blasts every board ball away
  Magnetize,  // the launcher ball becomes a magnet ball
  Spend,      // a charge is spent and its sound played; nothing else (placeholders)
};

// One power-up: everything the game, the HUD, the scene and the saved session know of it.
// Object names follow `name`: "<name>Button", "<name>Badge" and "<name>CountTxt" on the HUD,
// "<name>Place" (where the pickup's trail lands) and its "<name>Icon" in the world.
struct PowerupInfo {
  PowerupType type;
  std::string_view name;
  PowerupUse use;
  AudioType sound;                 // played by the use
  std::string_view saveField;      // its stock in "SessionData.json"
  std::string_view dumpKey;        // its stock in the state dump
  std::string_view frequencyKey;   // scene "game": percent of power-up pickups that give it
  std::string_view startingKey;    // scene "game": charges at the start of a new game
  std::string_view placeKey;       // scene "places": its counter's place in the world
  std::array<float, 3> place;      // ... when the scene has none
  float frequency;                 // ... percent when the scene has none
  std::string_view sprite;         // the HUD button's art (render/UiArt)
  float emptyShake;                // degrees the counter shakes when tapped with no charge
  int SessionStats::*collected;    // counters of the game's statistics; none: not counted
  int SessionStats::*used;
};

inline constexpr std::array kPowerups{
    PowerupInfo{
        .type = PowerupType::Dynamite,
        .name = "Dynamite",
        .use = PowerupUse::Throw,
        .sound = AudioType::Explode,
        .saveField = "dynamiteCount",
        .dumpKey = "dynamite",
        .frequencyKey = "dynamiteFrequency",
        .startingKey = "startingDynamiteCount",
        .placeKey = "dynamitePlace",
        .place = {-4.8f, -8.1f, 0.0f},
        .frequency = 50.0f,
        .sprite = "dynamite_button",
        .emptyShake = 10.0f,
        .collected = &SessionStats::collectedBombs,
        .used = &SessionStats::usedBombs,
    },
    PowerupInfo{
        .type = PowerupType::Magnet,
        .name = "Magnet",
        .use = PowerupUse::Magnetize,
        .sound = AudioType::MagnetActivation,
        .saveField = "magnetCount",
        .dumpKey = "magnets",
        .frequencyKey = "magnetFrequency",
        .startingKey = "startingMagnetCount",
        .placeKey = "magnetPlace",
        .place = {-3.45f, -8.1f, 0.0f},
        .frequency = 50.0f,
        .sprite = "magnet_button",
        .emptyShake = 1.5f,
        .collected = &SessionStats::collectedMagnets,
        .used = &SessionStats::usedMagnets,
    },
#ifdef ORBVANE_EXTRA_TEST_POWERUP
    // Only in the test build that shows a new power-up needs no more than its entry here.
    PowerupInfo{
        .type = PowerupType(2),
        .name = "Extra",
        .use = PowerupUse::Spend,
        .sound = AudioType::Button1,
        .saveField = "extraCount",
        .dumpKey = "extra",
        .frequencyKey = "extraFrequency",
        .startingKey = "startingExtraCount",
        .placeKey = "extraPlace",
        .place = {-2.1f, -8.1f, 0.0f},
        .frequency = 0.0f,
        .sprite = "dynamite_button",
        .emptyShake = 5.0f,
        .collected = nullptr,
        .used = nullptr,
    },
#endif
};

constexpr int kPowerupCount = int(kPowerups.size());

constexpr bool PowerupsInOrder() {
  for (int i = 0; i < kPowerupCount; ++i)
    if (int(kPowerups[size_t(i)].type) != i) return false;
  return true;
}
static_assert(PowerupsInOrder(), "kPowerups lists every power-up once, in PowerupType order");

// Two entries with one name or key would share a HUD button, a saved field or a scene value.
constexpr bool PowerupsDistinct() {
  for (size_t i = 0; i < kPowerups.size(); ++i)
    for (size_t j = i + 1; j < kPowerups.size(); ++j) {
      const PowerupInfo& a = kPowerups[i];
      const PowerupInfo& b = kPowerups[j];
      if (a.name == b.name || a.saveField == b.saveField || a.dumpKey == b.dumpKey ||
          a.frequencyKey == b.frequencyKey || a.startingKey == b.startingKey || a.placeKey == b.placeKey)
        return false;
    }
  return true;
}
static_assert(PowerupsDistinct(), "each power-up has its own name, saved field, dump key and scene keys");

constexpr const PowerupInfo& PowerupOf(PowerupType type) { return kPowerups[size_t(type)]; }

// A stock per power-up, indexed by PowerupType.
struct PowerupCounts {
  std::array<int, kPowerupCount> counts{};

  int& operator[](PowerupType type) { return counts[size_t(type)]; }
  int operator[](PowerupType type) const { return counts[size_t(type)]; }
  bool operator==(const PowerupCounts&) const = default;
};
