/*
 * Simulates devices from a seed and returns the uploads they would send, with receipt times and
 * counts of devices, distinct records and re-sends. GeneratePlayers draws groups and an install
 * time, then a Player lives through its active days: Live opens sessions, Session plays games, and
 * each step passes its records to Emit. All devices draw from one random generator in turn, so
 * adding, removing or reordering a draw changes everything generated after it.
 */
#include "SyntheticPlayers.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "analytics/RecordWriter.h"

namespace collector::testing {
namespace {

using Marrowby::Analytics::RecordWriter;
constexpr int64_t kDay = 86'400'000;

// Members in the order given, through the client's own writer for every key and value.
class Record {
 public:
  Record& Str(std::string_view key, std::string_view value) {
    Key(key);
    RecordWriter::AppendString(_text, value);
    return *this;
  }
  Record& Num(std::string_view key, double value) {
    Key(key);
    RecordWriter::AppendNumber(_text, value);
    return *this;
  }
  // Moves the text out, so it is the last call on a Record. At least one member must have been
  // added, because the first key writes the opening brace.
  std::string Done() { return std::move(_text) + "}"; }

 private:
  void Key(std::string_view key) {
    _text += _text.empty() ? '{' : ',';
    RecordWriter::AppendString(_text, key);
    _text += ':';
  }
  std::string _text;
};

// Two 64-bit draws give 16 digits each, taken four bits at a time from the low end.
std::string Hex32(std::mt19937_64& rng) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 2; ++i) {
    uint64_t v = rng();
    for (int j = 0; j < 16; ++j, v >>= 4) out += kHex[v & 15];
  }
  return out;
}

// The client's group rule: the smallest integer >= number * groups, in 32-bit float.
int GroupOf(float number, int groups) { return number >= 1.0f ? 0 : int(std::ceil(number * float(groups))); }

struct Campaign {
  const char* network;
  const char* name;  // nullptr: organic, no attribution record
  double weight;
};
// The weights add up to 1, as Session walks down the list with a number between 0 and 1.
constexpr Campaign kCampaigns[] = {{nullptr, nullptr, 0.35},
                                   {"Mintegral", "winter_puzzle_q4", 0.25},
                                   {"Unity Ads", "playable_merge_v2", 0.2},
                                   {"Google Ads", "search_brand", 0.12},
                                   {"TikTok", "ugc_creators", 0.08}};

// One device, from install to the end of the observed time. It keeps references, so the options,
// generator and output must outlive it. _t is its clock: Session sets it, Step moves it on, and
// Emit derives the receipt time from it.
class Player {
 public:
  Player(const SyntheticOptions& o, std::mt19937_64& rng, SyntheticData& out) : _o(o), _rng(rng), _out(out) {}

  void Live(int64_t installMs, int themeGroup, int levelGroup) {
    _udid = Hex32(_rng);
    _theme = themeGroup;
    _level = levelGroup;
    // Counted from the common start and not from the install, so a device that installs late is
    // observed for fewer days.
    const int64_t endMs = _o.startMs + _o.observedDays * kDay;
    for (int day = 0; installMs + day * kDay < endMs; ++day) {
      // The install day is certain and draws no number here.
      if (day > 0 && Unit() >= ActiveProbability(_o, day, themeGroup, levelGroup)) continue;
      // On a later day, a session some hours into that UTC day.
      const int64_t t = day == 0 ? installMs : (installMs / kDay + day) * kDay + int64_t(Unit() * 20 * 3'600'000);
      // Later days start later still, so nothing more can fit.
      if (t >= endMs) break;
      Session(t, day == 0, endMs);
    }
  }

 private:
  // The members shared by all records. _sid and _udid must be set first, which Live and Session do
  // before they emit anything.
  Record Base(std::string_view type, int64_t time) {
    Record r;
    r.Str("type", type)
        .Num("time", double(time))
        .Str("sid", _sid)
        .Str("app_id", "com.orbvane.game")
        .Str("version", "0.1.0");
    r.Str("os", "android").Num("os_version", 33).Str("udid", _udid);
    r.Num("ab_defaultTheme", _theme).Num("ab_levelUpBallAmount", _level);
    return r;
  }

  double Unit() { return std::uniform_real_distribution<double>(0, 1)(_rng); }
  // Moves the clock on by a random pause of about meanSeconds and returns it.
  int64_t Step(double meanSeconds) { return _t += 500 + int64_t(-std::log(1 - Unit()) * meanSeconds * 1000); }

  void Emit(std::string text) {
    // The record was built before this call, so _t already stands at its time, and receipt follows
    // 2 to 62 seconds later.
    const int64_t received = _t + 2000 + int64_t(Unit() * 60'000);
    _out.uploads.push_back({text, received});
    ++_out.distinct;
    // A re-send: the client lost the answer and uploads the same bytes again later.
    if (Unit() < _o.resendShare) {
      // The same bytes, received 30 seconds after the first copy; counted in resent and not in
      // distinct.
      _out.uploads.push_back({std::move(text), received + 30'000});
      ++_out.resent;
    }
  }

  void Session(int64_t start, bool first, int64_t endMs) {
    _t = start;
    _sid = Hex32(_rng);
    if (first) {
      Emit(Base("install", _t).Done());
      Emit(Base("session_start", Step(0.2)).Done());
      double pick = Unit();
      for (const auto& c : kCampaigns) {
        // Takes weights off until pick is used up: 0.5 less 0.35 leaves 0.15, and less 0.25 falls
        // below 0, so the second entry is chosen. The first entry is organic and emits nothing.
        if ((pick -= c.weight) > 0) continue;
        if (c.name) Emit(Base("AttributionChanged", Step(1)).Str("network", c.network).Str("campaign", c.name).Done());
        break;
      }
    } else {
      Emit(Base("session_start", _t).Done());
    }
    // At least one game, plus an exponentially distributed extra rounded down. With
    // gamesPerSession 1.5, a draw of 0.9 gives 2.30 * 0.5 = 1.15, so 2 games. Using 1 - Unit()
    // keeps the logarithm away from 0.
    const int games = 1 + int(std::floor(-std::log(1 - Unit()) * (_o.gamesPerSession - 1)));
    // No game starts in the last hour of the observed time.
    for (int g = 0; g < games && _t < endMs - 3'600'000; ++g) Game();
  }

  void Game() {
    // The record's theme counts from 0, and a device in group 0 plays the theme of group 1.
    const int theme = (_theme > 0 ? _theme : 1) - 1;
    Emit(Base("GameStarted", Step(5)).Num("Theme", theme).Done());
    if (!_tutorialDone) {
      Emit(Base("TutorialShootTry", Step(3)).Num("success", 1).Done());
      _tutorialDone = true;
      // Most players finish the intro; the rest close the game during it.
      if (Unit() < 0.8) Emit(Base("TutorialCompleted", Step(10)).Str("tutorialName", "Intro").Done());
    }
    // Group 0 scores with group 1's multiplier, whereas ActiveProbability gives it a neutral 1.0.
    const double effect =
        _o.themeScore[size_t(std::max(_theme, 1) - 1)] * _o.levelScore[size_t(std::max(_level, 1) - 1)];
    // Exponentially distributed around scoreMean * effect, so a group's multiplier scales its
    // average score: a draw of 0.5 gives about 0.69 times that mean.
    const int64_t score = int64_t(-std::log(1 - Unit()) * _o.scoreMean * effect);
    // 0 to 3 prompts, and from 0 up to as many clicks as prompts.
    const int prompts = int(Unit() * 4), clicks = int(Unit() * (prompts + 1));
    for (int c = 0; c < clicks; ++c)
      Emit(Base("AdFinished", Step(40)).Str("AdType", "BallLevelUp").Num("IsRewarded", 1).Done());
    // Raised before the record is built, so BestScore includes this game.
    _best = std::max(_best, score);
    Record end = Base("GameEnded", Step(90));
    // Matched with kStats by position: the two lists must keep the same length and order.
    const double stats[] = {9,
                            10,
                            3,
                            1,
                            1,
                            2,
                            1,
                            1,
                            0,
                            4,
                            3,
                            1,
                            0,
                            double(theme),
                            double(prompts),
                            double(clicks),
                            double(clicks),
                            double(score),
                            double(_best),
                            0,
                            0};
    static constexpr const char* kStats[] = {
        "CurrentHighestBall",    "AllTimeHighestBall",  "OccuredPowerups", "CollectedBombs", "CollectedMagnets",
        "OccuredExtraBalls",     "CollectedExtraBalls", "UsedBombs",       "UsedMagnets",    "ComboCount",
        "MaxComboReached",       "FilledRainbows",      "UsedRainbows",    "StartingTheme",  "BallLevelUpPromptCount",
        "BallLevelUpClickCount", "BallLevelUpCount",    "Score",           "BestScore",      "IsHeadStartPrompted",
        "IsHeadStartUsed"};
    for (size_t i = 0; i < std::size(kStats); ++i) end.Num(kStats[i], stats[i]);
    Emit(end.Done());
    Emit(Base("AdStarted", Step(0.1)).Str("AdType", "EndGameInterstitial").Done());
    Emit(Base("AdRequested", Step(0.5)).Str("AdType", "Insterstitial").Done());
  }

  const SyntheticOptions& _o;
  std::mt19937_64& _rng;
  SyntheticData& _out;
  std::string _udid, _sid;
  int _theme = 0, _level = 0;
  bool _tutorialDone = false;
  int64_t _best = 0, _t = 0;
};

}  // namespace

// The chance falls with the day as a power: with activity 0.5 and decay 0.5, day 4 gives 0.25, and
// a multiplier of 1.2 makes it 0.3. Below the cap of 1, a group's true retention lift is thus
// exactly its multiplier ratio less 1.
double ActiveProbability(const SyntheticOptions& o, int day, int themeGroup, int levelGroup) {
  if (day <= 0) return 1.0;
  const double t = themeGroup >= 1 ? o.themeRetention[size_t(themeGroup - 1)] : 1.0;
  const double l = levelGroup >= 1 ? o.levelRetention[size_t(levelGroup - 1)] : 1.0;
  return std::min(1.0, o.activity * std::pow(double(day), -o.decay) * t * l);
}

SyntheticData GeneratePlayers(const SyntheticOptions& o) {
  SyntheticData out;
  std::mt19937_64 rng(o.seed);
  std::uniform_real_distribution<float> number(0.0f, 1.0f);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 0; i < o.devices; ++i) {
    // The theme number is drawn first. 0.3 gives group 2 of 4, as 1.2 rounds up; exactly 0 gives
    // group 0, which is outside the test.
    const int theme = GroupOf(number(rng), 4), level = GroupOf(number(rng), 2);
    // Installs before 20:00 UTC, so a first session never runs into the next day.
    const int64_t installMs =
        o.startMs + int64_t(unit(rng) * double(o.installDays)) * kDay + int64_t(unit(rng) * 20 * 3'600'000);
    // A dropped device leaves no record and is not counted, which makes the group sizes uneven.
    // Devices in other groups skip this draw.
    if (theme == o.dropThemeGroup && unit(rng) < o.dropShare) continue;
    Player(o, rng, out).Live(installMs, theme, level);
    ++out.devices;
  }
  return out;
}

}  // namespace collector::testing
