#pragma once
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

// The double whose shortest text equals the float's shortest text, so a float field is written as
// people read it: JsonFloat(0.1f) dumps as 0.1 (not 0.10000000149011612), JsonFloat(3.0f) as 3.0.
// Reading that text back as a float gives the same float. NaN and infinities stay as they are
// (nlohmann writes them as null).
double JsonFloat(float value);

// 4-space indent. Invalid UTF-8 in strings is replaced (U+FFFD) rather than thrown.
std::string DumpIndented(const nlohmann::json& value);
// Compact form, same UTF-8 rule.
std::string DumpCompact(const nlohmann::json& value);

// Logs the error "<what>: <parse error>" and returns nullopt on bad input; never throws.
std::optional<nlohmann::json> ParseJson(std::string_view text, std::string_view what);

// Name-matched reading of one member: when `object` is an object holding `key` with a value
// convertible to T, stores it in `out` and returns true; otherwise leaves `out` as it was (a
// missing member keeps the record's construction value) and returns false. Never throws.
// A number that T cannot hold (1e10 for an int, 1e300 for a float, 2.5 for an int) counts
// as not convertible.
template <class T>
bool ReadMember(const nlohmann::json& object, std::string_view key, T& out);

// How a number read as T fares against [lo, hi].
enum class NumberFit { Fits, Saturated, NotANumber };

// The JSON number `value` as T, saturated into [lo, hi] (a fraction of an integer type is
// dropped toward zero). NotANumber for anything that is not a JSON number; Saturated when the
// value lay outside the range (or was not whole for an integer type), with `out` at the bound.
template <class T>
NumberFit FitNumber(const nlohmann::json& value, T lo, T hi, T& out) {
  static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
  auto fitWhole = [&](auto v) {
    if constexpr (std::is_integral_v<T>) {
      if (std::cmp_less(v, lo)) return out = lo, NumberFit::Saturated;
      if (std::cmp_greater(v, hi)) return out = hi, NumberFit::Saturated;
    } else {
      if (double(v) < double(lo)) return out = lo, NumberFit::Saturated;
      if (double(v) > double(hi)) return out = hi, NumberFit::Saturated;
    }
    out = T(v);
    return NumberFit::Fits;
  };
  if (value.is_number_unsigned()) return fitWhole(value.template get<unsigned long long>());
  if (value.is_number_integer()) return fitWhole(value.template get<long long>());
  if (!value.is_number_float()) return NumberFit::NotANumber;
  const double v = value.template get<double>();
  if (v != v) return NumberFit::NotANumber;
  if constexpr (std::is_integral_v<T>) {
    // The bounds one past each end are exact doubles (a power of two or an int's neighbour),
    // so a value between them truncates to a T without overflow.
    if (v <= double(lo) - 1.0 || v < double(lo)) return out = lo, NumberFit::Saturated;
    if (v >= double(hi) + 1.0 || v > double(hi)) return out = hi, NumberFit::Saturated;
    out = T(v);
    return double(out) == v ? NumberFit::Fits : NumberFit::Saturated;
  } else {
    if (v < double(lo)) return out = lo, NumberFit::Saturated;
    if (v > double(hi)) return out = hi, NumberFit::Saturated;
    out = T(v);
    return NumberFit::Fits;
  }
}

template <class T>
bool ReadMember(const nlohmann::json& object, std::string_view key, T& out) {
  if (!object.is_object()) return false;
  auto it = object.find(key);
  if (it == object.end()) return false;
  if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
    T v{};
    if (FitNumber(*it, std::numeric_limits<T>::lowest(), std::numeric_limits<T>::max(), v) != NumberFit::Fits)
      return false;
    out = v;
    return true;
  } else {
    try {
      out = it->template get<T>();
      return true;
    } catch (const nlohmann::json::exception&) {
      return false;
    }
  }
}

// Range-checked reading of a stored record: each member outside its range is saturated or
// refused, and the reader keeps one line per kind of problem (field paths with "[]" for list
// elements, so a list of 40,000 bad elements gives one line with a count, not 40,000).
class CheckedReader {
public:
  // A member that is not a number keeps `out` (noted); one outside [lo, hi] is saturated (noted).
  template <class T>
  void Number(const nlohmann::json& object, std::string_view key, T& out, T lo, T hi, std::string_view path = {}) {
    if (!object.is_object()) return;
    auto it = object.find(key);
    if (it == object.end()) return;
    T v{};
    switch (FitNumber(*it, lo, hi, v)) {
      case NumberFit::Fits: out = v; return;
      case NumberFit::Saturated:
        Note(path, key, DumpCompact(*it) + " is outside " + RangeText(lo, hi) + "; read as " + NumberText(v));
        out = v;
        return;
      case NumberFit::NotANumber: Note(path, key, DumpCompact(*it) + " is not a number; ignored"); return;
    }
  }
  void Bool(const nlohmann::json& object, std::string_view key, bool& out, std::string_view path = {});

  // Problems so far, one line each: "currentScore: 1e+10 is outside 0..2147483647; read as
  // 2147483647", or for list elements "balls[3].type: ... (and 12 more like it)".
  std::vector<std::string> Lines() const;
  bool empty() const { return _notes.empty(); }

private:
  struct Note_ {
    std::string key;  // generic path: "balls[].type"
    std::string first;
    size_t count = 0;
  };
  void Note(std::string_view path, std::string_view key, const std::string& what);
  template <class T>
  static std::string NumberText(T v) {
    if constexpr (std::is_integral_v<T>) return std::to_string(v);
    else return DumpCompact(nlohmann::json(double(v)));
  }
  template <class T>
  static std::string RangeText(T lo, T hi) {
    return NumberText(lo) + ".." + NumberText(hi);
  }
  std::vector<Note_> _notes;
};

}  // namespace engine
