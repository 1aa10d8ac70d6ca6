// Start-up of the shipped binary on a damaged 13 MB saved session of 40,000 balls: the restore
// reads it, takes what the game holds and says what it left out in one line.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

const std::string kGame = std::string(ORBVANE_BINARY_DIR) + "/app/orbvane";

double StartSeconds(const std::filesystem::path& dataDir) {
  const std::string command = kGame + " --headless --frames 1 --data-dir " + dataDir.string() + " >/dev/null 2>&1";
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return status == 0 ? seconds : -1.0;
}

}  // namespace

int main() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orbvane-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 1;
  const std::filesystem::path dir = pattern;
  const std::filesystem::path data = dir / "data";
  // Past the first launch, then the huge session in place of the saved one.
  std::system((kGame + " --headless --frames 400 --data-dir " + data.string() + " >/dev/null 2>&1").c_str());
  std::mt19937 random(7);
  std::uniform_real_distribution<float> x(-6.0f, 6.0f), y(-8.0f, 7.0f);
  std::string text = "{\n  \"currentScore\": 5000,\n  \"balls\": [\n";
  for (int i = 0; i < 40000; ++i) {
    char ball[512];
    std::snprintf(ball, sizeof ball,
                  "%s    {\n      \"type\": %d,\n      \"position\": {\n        \"x\": %.7f,\n        \"y\": %.7f,\n"
                  "        \"z\": 0.0\n      },\n      \"rotation\": {\n        \"x\": 0.0,\n        \"y\": 0.0,\n"
                  "        \"z\": 0.0\n      },\n      \"shootable\": false,\n      \"currentVelocity\": {\n"
                  "        \"x\": 0.0,\n        \"y\": 0.0,\n        \"z\": 0.0\n      }\n    }",
                  i ? ",\n" : "", i % 15, double(x(random)), double(y(random)));
    text += ball;
  }
  text += "\n  ]\n}\n";
  double best = -1.0;
  for (int run = 0; run < 3; ++run) {
    std::ofstream(data / "SessionData.json", std::ios::binary) << text;
    const double s = StartSeconds(data);
    if (s >= 0.0 && (best < 0.0 || s < best)) best = s;
  }
  std::filesystem::remove_all(dir);
  if (best < 0.0) {
    std::printf("start_with_40k_ball_save: run failed (target < 1 s) MISSED\n");
    return 1;
  }
  std::printf("start_with_40k_ball_save: %.2f s for %.1f MB (target < 1 s) %s\n", best, double(text.size()) / 1e6,
              best < 1.0 ? "ok" : "MISSED");
  return 0;
}
