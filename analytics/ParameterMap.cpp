#include "analytics/ParameterMap.h"

#include "engine/base/Log.h"

namespace Marrowby::Analytics {

ParameterMap::ParameterMap(std::initializer_list<Entry> entries) {
  _entries.reserve(entries.size());
  for (const Entry& e : entries) Set(e.first, e.second);
}

const AnalyticsValue* ParameterMap::Find(std::string_view key) const {
  for (const Entry& e : _entries)
    if (e.first == key) return &e.second;
  return nullptr;
}

AnalyticsValue* ParameterMap::Find(std::string_view key) {
  for (Entry& e : _entries)
    if (e.first == key) return &e.second;
  return nullptr;
}

void ParameterMap::Set(std::string_view key, AnalyticsValue value) {
  if (AnalyticsValue* existing = Find(key)) *existing = std::move(value);
  else _entries.emplace_back(std::string(key), std::move(value));
}

bool ParameterMap::Add(std::string_view key, AnalyticsValue value) {
  if (Contains(key)) {
    engine::Log::Error("ParameterMap: key already present: " + std::string(key));
    return false;
  }
  _entries.emplace_back(std::string(key), std::move(value));
  return true;
}

bool ParameterMap::Remove(std::string_view key) {
  for (auto it = _entries.begin(); it != _entries.end(); ++it) {
    if (it->first != key) continue;
    _entries.erase(it);
    return true;
  }
  return false;
}

}  // namespace Marrowby::Analytics
