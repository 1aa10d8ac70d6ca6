// The browser toolchain's stand-ins for std::to_chars / std::from_chars on floating point
// must write and read exactly what the standard library does, or saved files and records
// would differ between the desktop and the browser.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/web/compat/LibcxxCompat.h"

namespace {

template <class T>
std::string StdShortest(T v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

template <class T>
std::string CompatShortest(T v) {
  char buf[64];
  auto r = orbvane_compat::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

template <class T>
std::string StdPrecision(T v, std::chars_format f, int p) {
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, v, f, p);
  return std::string(buf, r.ptr);
}

template <class T>
std::string CompatPrecision(T v, std::chars_format f, int p) {
  char buf[512];
  auto r = orbvane_compat::to_chars(buf, buf + sizeof buf, v, f, p);
  return std::string(buf, r.ptr);
}

template <class T>
std::vector<T> Values() {
  std::vector<T> values = {T(0),          -T(0),       T(1),         T(-1),       T(0.1),       T(1) / T(3),
                           T(100),        T(1e20),     T(1e-20),     T(123456.7), T(0.0001),    T(0.00001),
                           T(1234567),    T(12345678), T(123456789), T(1e7),      T(1e15),      T(1e16),
                           T(2.5e-5),     T(65504),    T(1) / T(7),  T(9.5),      T(0.3),       T(1e-7),
                           std::numeric_limits<T>::max(), std::numeric_limits<T>::min(),
                           std::numeric_limits<T>::denorm_min(), std::numeric_limits<T>::lowest(),
                           std::numeric_limits<T>::infinity(), -std::numeric_limits<T>::infinity()};
  std::mt19937_64 rng(20261224);
  using Bits = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
  for (int i = 0; i < 4000; ++i) {
    const T v = std::bit_cast<T>(Bits(rng()));
    if (std::isfinite(v)) values.push_back(v);
    values.push_back(T(std::uniform_real_distribution<double>(-1000, 1000)(rng)));
  }
  return values;
}

template <class T>
void ExpectSameWriting() {
  for (T v : Values<T>()) {
    ASSERT_EQ(CompatShortest(v), StdShortest(v)) << "shortest";
    for (auto [f, p] : {std::pair{std::chars_format::general, 7}, {std::chars_format::general, 15},
                        {std::chars_format::fixed, 2}, {std::chars_format::scientific, 4}}) {
      ASSERT_EQ(CompatPrecision(v, f, p), StdPrecision(v, f, p)) << StdShortest(v) << " format " << int(f);
    }
  }
}

TEST(LibcxxCompat, WritesFloatsAsTheStandardLibraryDoes) {
  ExpectSameWriting<float>();
  ExpectSameWriting<double>();
}

TEST(LibcxxCompat, WhatCannotBeWrittenRightFailsInstead) {
  char buf[3];
  auto r = orbvane_compat::to_chars(buf, buf + sizeof buf, 1234.5);
  EXPECT_EQ(r.ec, std::errc::value_too_large);
  EXPECT_EQ(r.ptr, buf + sizeof buf);
  r = orbvane_compat::to_chars(buf, buf + sizeof buf, 1234.5f, std::chars_format::general, 7);
  EXPECT_EQ(r.ec, std::errc::value_too_large);
  char wide[64];
  r = orbvane_compat::to_chars(wide, wide + sizeof wide, 1e-45f, std::chars_format::hex, 3);
  EXPECT_EQ(r.ec, std::errc::invalid_argument);
}

template <class T>
void ExpectSameReading(const std::string& text, std::chars_format fmt) {
  T want = T(42), got = T(42);
  auto a = std::from_chars(text.data(), text.data() + text.size(), want, fmt);
  auto b = orbvane_compat::from_chars(text.data(), text.data() + text.size(), got, fmt);
  EXPECT_EQ(b.ec, a.ec) << '"' << text << '"';
  EXPECT_EQ(b.ptr - text.data(), a.ptr - text.data()) << '"' << text << '"';
  if (std::isnan(want)) EXPECT_TRUE(std::isnan(got)) << '"' << text << '"';
  else EXPECT_EQ(got, want) << '"' << text << '"';
}

TEST(LibcxxCompat, ReadsFloatsAsTheStandardLibraryDoes) {
  const char* texts[] = {
      "0",     "-0",      "1.5",     "-2.25",  ".5",     "5.",       "1e3",      "1E-3",    "1e",    "1e+",
      "12abc", "1.5.5",   "inf",     "-inf",   "nan",    "infinity", "0x1p3",    "0x",      "",      "-",
      "+1",    " 1",      "abc",     ".",      "1e400",  "-1e400",   "1e-400",   "3.4e38",  "1e39",  "1e-45",
      "0.1",   "123456789012345678901234567890", "1.17549435e-38", "4.9e-324", "2.2250738585072014e-308",
      "1p3",   "1.8p+1",  "-a.bp-2", "ffp",    "1p-149", "1p-1074",  "1p200",    "0x1p3",
  };
  for (const char* t : texts) {
    for (auto fmt : {std::chars_format::general, std::chars_format::fixed, std::chars_format::hex}) {
      ExpectSameReading<float>(t, fmt);
      ExpectSameReading<double>(t, fmt);
    }
  }
}

TEST(LibcxxCompat, BitCastKeepsTheBits) {
  EXPECT_EQ(orbvane_compat::bit_cast<uint32_t>(1.0f), 0x3f800000u);
  EXPECT_EQ(orbvane_compat::bit_cast<double>(uint64_t(0x4000000000000000)), 2.0);
}

}  // namespace
