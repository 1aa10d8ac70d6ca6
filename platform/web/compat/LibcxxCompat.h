#pragma once
// What the browser toolchain's libc++ (13) lacks of the C++20 library the engine uses:
// std::bit_cast and the floating-point overloads of std::to_chars and std::from_chars.
// The browser build force-includes this header, so the shared sources stay standard; on a
// complete library the std names are left alone and only the fallbacks below exist (the
// native tests compare them with the real ones).
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <type_traits>
#include <version>

namespace orbvane_compat {

template <class To, class From>
  requires(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}

namespace detail {

inline std::to_chars_result Copy(char* first, char* last, const char* text, std::size_t n) {
  if (std::size_t(last - first) < n) return {last, std::errc::value_too_large};
  std::memcpy(first, text, n);
  return {first + n, std::errc()};
}

inline std::to_chars_result NonFinite(char* first, char* last, double value) {
  const char* text = std::isnan(value) ? (std::signbit(value) ? "-nan" : "nan") : (value < 0 ? "-inf" : "inf");
  return Copy(first, last, text, std::strlen(text));
}

template <class T>
bool RoundTrips(const char* text, T value) {
  if constexpr (std::is_same_v<T, float>) return std::strtof(text, nullptr) == value;
  else return std::strtod(text, nullptr) == value;
}

// The shortest text that reads back as the value: the fewest significant digits that round
// trip, written fixed or scientific, whichever is shorter (fixed on a tie).
template <class T>
std::to_chars_result Shortest(char* first, char* last, T value) {
  if (!std::isfinite(value)) return NonFinite(first, last, value);
  if (value == 0) return Copy(first, last, std::signbit(value) ? "-0" : "0", std::signbit(value) ? 2 : 1);
  char sci[64];
  int digits = 1;
  for (; digits < std::numeric_limits<T>::max_digits10; ++digits) {
    std::snprintf(sci, sizeof sci, "%.*e", digits - 1, double(value));
    if (RoundTrips(sci, value)) break;
  }
  std::snprintf(sci, sizeof sci, "%.*e", digits - 1, double(value));
  // sci is [-]d[.ddd]e(+|-)xx; pull out the digits and the exponent.
  const bool negative = sci[0] == '-';
  std::string mantissa;
  const char* p = sci + (negative ? 1 : 0);
  for (; *p != 'e'; ++p)
    if (*p != '.') mantissa += *p;
  const int exponent = std::atoi(p + 1);
  std::string scientific = std::string(sci);
  std::string fixed = negative ? "-" : "";
  const int n = int(mantissa.size());
  if (exponent >= 0) {
    if (n <= exponent + 1) {
      // A whole number is written with its exact digits, not the shortest ones zero-padded.
      char whole[400];
      std::snprintf(whole, sizeof whole, "%.0f", double(value));
      fixed = whole;
    } else {
      fixed += mantissa.substr(0, std::size_t(exponent + 1)) + "." + mantissa.substr(std::size_t(exponent + 1));
    }
  } else {
    fixed += "0." + std::string(std::size_t(-exponent - 1), '0') + mantissa;
  }
  const std::string& best = fixed.size() <= scientific.size() ? fixed : scientific;
  return Copy(first, last, best.data(), best.size());
}

template <class T>
std::to_chars_result WithPrecision(char* first, char* last, T value, std::chars_format fmt, int precision) {
  if (!std::isfinite(value)) return NonFinite(first, last, value);
  // Hex would need its own digits for float subnormals (printf sees them widened to double,
  // where they are normal); nothing writes hex, so it is refused rather than written wrong.
  if (fmt == std::chars_format::hex) return {first, std::errc::invalid_argument};
  if (precision < 0) precision = 6;
  const char* conversion = fmt == std::chars_format::fixed        ? "%.*f"
                           : fmt == std::chars_format::scientific ? "%.*e"
                                                                  : "%.*g";
  const int size = std::snprintf(nullptr, 0, conversion, precision, double(value));
  std::string text(std::size_t(size) + 1, '\0');
  std::snprintf(text.data(), text.size(), conversion, precision, double(value));
  text.resize(std::size_t(size));
  return Copy(first, last, text.data(), text.size());
}

template <class T>
std::from_chars_result Parse(const char* first, const char* last, T& value, std::chars_format fmt) {
  // The standard form: an optional minus, no plus, no leading space, no 0x prefix (hex
  // digits come bare, and only when asked for).
  const char* p = first;
  if (p != last && *p == '-') ++p;
  if (p == last || !(std::isdigit(static_cast<unsigned char>(*p)) || *p == '.' || std::isalpha(static_cast<unsigned char>(*p))))
    return {first, std::errc::invalid_argument};
  std::string text = std::string(first, p);
  const bool special = *p == 'i' || *p == 'I' || *p == 'n' || *p == 'N';  // inf, nan
  if (fmt == std::chars_format::hex && !special) text += "0x";
  const std::size_t prefix = text.size();
  const char* body = p;
  for (; p != last; ++p) {
    const char c = *p;
    if (fmt != std::chars_format::hex && (c == 'x' || c == 'X')) break;
    text += c;
  }
  if (fmt == std::chars_format::fixed) {
    const std::size_t e = text.find_first_of("eE", prefix);
    if (e != std::string::npos) text.resize(e);
  }
  errno = 0;
  char* end = nullptr;
  T parsed;
  if constexpr (std::is_same_v<T, float>) parsed = std::strtof(text.c_str(), &end);
  else parsed = std::strtod(text.c_str(), &end);
  // Nothing read past the sign and the 0x this function added: not a number.
  if (end <= text.c_str() + prefix) return {first, std::errc::invalid_argument};
  const char* stop = body + (end - (text.c_str() + prefix));
  if (errno == ERANGE && (std::isinf(parsed) || parsed == 0)) return {stop, std::errc::result_out_of_range};
  value = parsed;
  return {stop, std::errc()};
}

}  // namespace detail

inline std::to_chars_result to_chars(char* first, char* last, float value) {
  return detail::Shortest(first, last, value);
}
inline std::to_chars_result to_chars(char* first, char* last, double value) {
  return detail::Shortest(first, last, value);
}
inline std::to_chars_result to_chars(char* first, char* last, float value, std::chars_format fmt, int precision) {
  return detail::WithPrecision(first, last, value, fmt, precision);
}
inline std::to_chars_result to_chars(char* first, char* last, double value, std::chars_format fmt, int precision) {
  return detail::WithPrecision(first, last, value, fmt, precision);
}
inline std::from_chars_result from_chars(const char* first, const char* last, float& value,
                                         std::chars_format fmt = std::chars_format::general) {
  return detail::Parse(first, last, value, fmt);
}
inline std::from_chars_result from_chars(const char* first, const char* last, double& value,
                                         std::chars_format fmt = std::chars_format::general) {
  return detail::Parse(first, last, value, fmt);
}

}  // namespace orbvane_compat

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
namespace std {
#if !defined(__cpp_lib_bit_cast)
using orbvane_compat::bit_cast;
#endif
using orbvane_compat::from_chars;
using orbvane_compat::to_chars;
}  // namespace std
#endif
