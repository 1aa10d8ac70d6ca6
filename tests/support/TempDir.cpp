#include "tests/support/TempDir.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace testsupport {

TempDir::TempDir() : TempDir(std::string_view()) {}

TempDir::TempDir(std::string_view label) {
  const std::string name = label.empty() ? "orbvane-XXXXXX" : "orbvane-" + std::string(label) + "-XXXXXX";
  std::string pattern = (std::filesystem::temp_directory_path() / name).string();
  if (!::mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "TempDir: mkdtemp " + pattern);
  _path = pattern;
}

TempDir::~TempDir() { Remove(); }

TempDir::TempDir(TempDir&& other) noexcept : _path(std::move(other._path)) { other._path.clear(); }

TempDir& TempDir::operator=(TempDir&& other) noexcept {
  if (this != &other) {
    Remove();
    _path = std::move(other._path);
    other._path.clear();
  }
  return *this;
}

void TempDir::Remove() {
  if (_path.empty()) return;
  const char* keep = std::getenv("ORBVANE_KEEP_TEMP");
  if (keep && *keep && std::string(keep) != "0") {
    std::fprintf(stderr, "TempDir: keeping %s\n", _path.c_str());
  } else {
    std::error_code ec;
    std::filesystem::remove_all(_path, ec);
  }
  _path.clear();
}

}  // namespace testsupport
