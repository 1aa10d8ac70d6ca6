#pragma once
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analytics/AnalyticsValue.h"

namespace Marrowby::Analytics {

// String keys to typed values, in insertion order. Maps here hold a few dozen keys at most, so a
// flat vector with a linear search beats any hashed or tree map and keeps the order for free.
class ParameterMap {
public:
  using Entry = std::pair<std::string, AnalyticsValue>;

  ParameterMap() = default;
  // Later duplicates replace earlier ones in place, as Set does.
  ParameterMap(std::initializer_list<Entry> entries);

  // Replaces the value of an existing key in place (the key keeps its position), else appends.
  void Set(std::string_view key, AnalyticsValue value);
  // Appends a new key. An existing key is an error: the map is left unchanged, the error is
  // logged and false is returned (nothing is thrown to the caller).
  bool Add(std::string_view key, AnalyticsValue value);
  // Appends a key the caller knows is not in the map yet, without looking (a file load that
  // checks its keys itself stays linear in the number of keys).
  void AppendNew(std::string key, AnalyticsValue value) { _entries.emplace_back(std::move(key), std::move(value)); }
  bool Remove(std::string_view key);
  void Clear() { _entries.clear(); }
  void Reserve(size_t count) { _entries.reserve(count); }

  const AnalyticsValue* Find(std::string_view key) const;
  AnalyticsValue* Find(std::string_view key);
  bool Contains(std::string_view key) const { return Find(key) != nullptr; }

  size_t size() const { return _entries.size(); }
  bool empty() const { return _entries.empty(); }
  auto begin() const { return _entries.begin(); }
  auto end() const { return _entries.end(); }
  const Entry& operator[](size_t index) const { return _entries[index]; }
  AnalyticsValue& ValueAt(size_t index) { return _entries[index].second; }

  bool operator==(const ParameterMap&) const = default;

private:
  std::vector<Entry> _entries;
};

}  // namespace Marrowby::Analytics
