// Build-time tool: draws the game's icon at each size into a hicolor icon tree.
//   orbvane_icons SCENE.json OUTDIR NAME SIZE...  ->  OUTDIR/<SIZE>x<SIZE>/apps/NAME.png
// A size written as mSIZE draws the maskable icon (full-bleed, the ball in the safe zone) as
// OUTDIR/NAME-maskable-<SIZE>.png, as the web page's manifest lists it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "scene/SceneFile.h"
#include "packaging/AppIcon.h"
#include "render/Looks.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s SCENE.json OUTDIR NAME SIZE...\n", argv[0]);
    return 2;
  }
  const std::optional<nlohmann::json> scene = SceneFile::Load(argv[1]);
  const Looks looks = scene ? Looks::FromScene(*scene) : Looks::Defaults();
  for (int i = 4; i < argc; ++i) {
    if (argv[i][0] == 'm') {
      const int size = std::atoi(argv[i] + 1);
      const std::filesystem::path out =
          std::filesystem::path(argv[2]) / (std::string(argv[3]) + "-maskable-" + std::to_string(size) + ".png");
      std::error_code ec;
      std::filesystem::create_directories(out.parent_path(), ec);
      if (!AppIcon::Write(looks, size, out, true)) return 1;
      continue;
    }
    const int size = std::atoi(argv[i]);
    const std::string edge = std::to_string(size);
    const std::filesystem::path dir = std::filesystem::path(argv[2]) / (edge + "x" + edge) / "apps";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!AppIcon::Write(looks, size, dir / (std::string(argv[3]) + ".png"))) return 1;
  }
  return 0;
}
