#pragma once
#include <filesystem>
#include <string_view>

namespace testsupport {

// A fresh, empty directory under the system temp directory ("orbvane-XXXXXX", or with a
// label "orbvane-<label>-XXXXXX" so a run's directories can be told apart), removed with
// everything in it when the object is destroyed. Set ORBVANE_KEEP_TEMP=1 to keep it for a
// post-mortem (its path is then printed to stderr).
//
//   TempDir dir;
//   engine::Files files(dir.path() / "data");
class TempDir {
public:
  TempDir();
  explicit TempDir(std::string_view label);
  ~TempDir();
  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&& other) noexcept;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return _path; }
  std::filesystem::path operator/(std::string_view name) const { return _path / std::filesystem::path(name); }

private:
  void Remove();
  std::filesystem::path _path;
};

}  // namespace testsupport
