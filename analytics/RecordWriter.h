#pragma once
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analytics/AnalyticsValue.h"
#include "analytics/ParameterMap.h"

namespace Marrowby::Analytics {

// The compact JSON writer of event records. It is our own rather than a JSON library's because
// the collection service reads an exact form: members in the order first written, numbers in
// the general 15-digit form ("%.15G" in the C locale), and only the escapes listed in
// AppendString. Strings and keys always come out as valid UTF-8 (U+FFFD for each byte that
// starts no well-formed sequence), whatever the caller passes. Everything here is
// locale-independent.
class RecordWriter {
public:
  using GuidMaker = std::string (*)();

  // The value rules for numbers: every number kind is first taken to a 64-bit float through its
  // ordinary text (a 32-bit float keeps 7 significant digits). Non-numbers give false.
  static bool NumberOf(const AnalyticsValue& value, double& out);
  // At most 15 significant digits; plain notation for decimal exponents -4..14, else
  // mantissa "E" sign and two or more exponent digits (1E+15, 1E-05). Not-a-number and the
  // infinities have no JSON form and are written 0.
  static void AppendNumber(std::string& out, double value);
  static void AppendString(std::string& out, std::string_view text);
  // False (nothing appended) for values records never hold: booleans, nulls, other types.
  static bool AppendValue(std::string& out, const AnalyticsValue& value);

  // Starts a new object. The writer keeps pointers to the keys and values it is given, so they
  // must outlive Finish.
  void Begin() {
    _members.clear();
    _repairedKeys.clear();
  }
  // A key already written is replaced in place. False when the value is not writable.
  bool Add(std::string_view key, const AnalyticsValue& value) { return Add(key, value, _members.size()); }
  // Adds every writable entry in map order; calls onInvalid(key, value) for the others. A map's
  // keys are unique, so only members of earlier maps can be replaced.
  template <class OnInvalid>
  void AddAll(const ParameterMap& map, OnInvalid&& onInvalid) {
    const size_t earlier = _members.size();
    for (const auto& [key, value] : map)
      if (!Add(key, value, earlier)) onInvalid(key, value);
  }
  // The object's compact text; an empty key is written as a fresh GUID from newGuid.
  std::string Finish(GuidMaker newGuid) const;
  void FinishInto(std::string& out, GuidMaker newGuid) const;

private:
  // Looks for an existing key among the first `searched` members only.
  bool Add(std::string_view key, const AnalyticsValue& value, size_t searched);

  std::vector<std::pair<std::string_view, const AnalyticsValue*>> _members;
  // Keys that were not UTF-8, as they are written: names are compared after the repair, so
  // "\xFF" and "\xFE" are one member, not two of the same written name.
  std::deque<std::string> _repairedKeys;
};

}  // namespace Marrowby::Analytics
