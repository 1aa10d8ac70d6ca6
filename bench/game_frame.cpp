// The real game with a crowded board: one frame with 60, 120 and 240 balls in play against a
// bare Box2D step of the same bodies and walls, run interleaved; heap allocations of steady
// frames; and, from runs of the shipped binary, the bot's speed and the peak memory of a
// headless autoplay run.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "analytics/Analytics.h"
#include "bench/BenchSupport.h"
#include "bench/CrowdedGame.h"
#include "bench/Pairs.h"
#include "board/BallController.h"
#include "board/BallPool.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/EdgeCollider2D.h"
#include "engine/scene/Engine.h"
#include "engine/base/Log.h"
#include "engine/storage/Preferences.h"
#include "engine/physics/Rigidbody2D.h"
#include "game/BallData.h"
#include "game/GameController.h"
#include "scene/SceneBuilder.h"


namespace {

using engine::Vec2;
constexpr int kKickEvery = 50;

// What else the balls meet in the game's world: its walls, and the still balls (the one
// waiting in the launcher).
struct Obstacles {
  std::vector<const engine::EdgeCollider2D*> walls;
  std::vector<const engine::CircleCollider2D*> circles;
};

void CollectObstacles(engine::GameObject& o, Obstacles& out) {
  if (!o.activeInHierarchy()) return;
  if (auto* e = o.GetComponent<engine::EdgeCollider2D>(); e && e->isSimulated() && !e->isTrigger())
    out.walls.push_back(e);
  const auto* rb = o.GetComponent<engine::Rigidbody2D>();
  if (auto* c = o.GetComponent<engine::CircleCollider2D>();
      c && c->isSimulated() && !c->isTrigger() && (!rb || rb->bodyType() == engine::RigidbodyType2D::Static))
    out.circles.push_back(c);
  for (engine::GameObject* c : o.children()) CollectObstacles(*c, out);
}

// The shared crowded board, stepped one 0.02 s physics step per frame as the bare world is.
// More balls are smaller ones, so every count is as crowded as the board at 60.
class GameScene : public bench::CrowdedGame {
public:
  explicit GameScene(int balls)
      : CrowdedGame("bench", 0, balls, balls > 180 ? 15 : 12, 10, std::sqrt(60.0f / float(balls))) {}
  void Frame() {
    KickIfDue(kKickEvery);
    engine->Frame(0.02);
  }
};

// The same bodies in a bare Box2D world, where the game's are now and as fast: same walls
// (two-sided, as the engine makes them) and still balls, same radius, mass, drag, friction,
// bounciness and continuous collision; kicked on the same frames.
class BareWorld {
public:
  explicit BareWorld(const GameScene& scene)
      : _world(b2Vec2(0.0f, 0.0f)), _frame(scene.frame()), _round(scene.frame() / kKickEvery) {
    Obstacles obstacles;
    for (engine::GameObject* root : scene.engine->Roots()) CollectObstacles(*root, obstacles);
    for (const engine::EdgeCollider2D* wall : obstacles.walls) {
      b2BodyDef def;
      const engine::Vec3 p = wall->transform().position();
      def.position.Set(p.x, p.y);
      b2Body* body = _world.CreateBody(&def);
      std::vector<b2Vec2> points;
      for (Vec2 v : wall->points()) points.emplace_back(v.x, v.y);
      for (int side = 0; side < 2; ++side) {
        b2ChainShape chain;
        if (wall->loop()) chain.CreateLoop(points.data(), int(points.size()));
        else chain.CreateChain(points.data(), int(points.size()), points.front(), points.back());
        b2FixtureDef f;
        f.shape = &chain;
        f.friction = wall->material().friction;
        f.restitution = wall->material().bounciness;
        body->CreateFixture(&f);
        std::reverse(points.begin(), points.end());
      }
    }
    for (const engine::CircleCollider2D* still : obstacles.circles) {
      if (std::find_if(scene.balls.begin(), scene.balls.end(), [&](const BallController* b) {
            return &b->gameObject() == &still->gameObject();
          }) != scene.balls.end())
        continue;
      b2BodyDef def;
      const engine::Vec3 p = still->transform().position();
      def.position.Set(p.x + still->offset().x, p.y + still->offset().y);
      const auto* rb = still->gameObject().GetComponent<engine::Rigidbody2D>();
      def.bullet = rb && rb->collisionDetection() == engine::CollisionDetectionMode2D::Continuous;
      b2Body* body = _world.CreateBody(&def);
      b2CircleShape circle;
      const engine::Vec3 scale = still->transform().lossyScale();
      circle.m_radius = still->radius() * std::max(std::abs(scale.x), std::abs(scale.y));
      b2FixtureDef f;
      f.shape = &circle;
      f.friction = still->material().friction;
      f.restitution = still->material().bounciness;
      body->CreateFixture(&f);
    }
    for (const BallController* b : scene.balls) {
      auto* col = b->gameObject().GetComponent<engine::CircleCollider2D>();
      const float radius = col->radius() * b->transform().lossyScale().x;
      b2BodyDef def;
      def.type = b2_dynamicBody;
      const engine::Vec3 p = b->transform().position();
      def.position.Set(p.x, p.y);
      def.linearDamping = b->rb->linearDrag();
      def.angularDamping = b->rb->angularDrag();
      def.fixedRotation = b->rb->freezeRotation();
      def.bullet = b->rb->collisionDetection() == engine::CollisionDetectionMode2D::Continuous;
      b2Body* body = _world.CreateBody(&def);
      b2CircleShape circle;
      circle.m_radius = radius;
      b2FixtureDef f;
      f.shape = &circle;
      f.density = b->rb->mass() / (b2_pi * radius * radius);
      f.friction = col->material().friction;
      f.restitution = col->material().bounciness;
      body->CreateFixture(&f);
      const Vec2 v = b->rb->velocity();
      body->SetLinearVelocity(b2Vec2(v.x, v.y));
      body->SetAngularVelocity(b->rb->angularVelocity() * engine::kDeg2Rad);
      _bodies.push_back(body);
    }
  }

  void Step() {
    if (++_frame % kKickEvery == 0) {
      ++_round;
      for (size_t i = 0; i < _bodies.size(); ++i) {
        const Vec2 v = bench::KickVelocity(int(i), _round);
        _bodies[i]->SetLinearVelocity(b2Vec2(v.x, v.y));
        _bodies[i]->SetAwake(true);
      }
    }
    _world.Step(0.02f, 8, 3);
  }

private:
  b2World _world;
  std::vector<b2Body*> _bodies;
  int _frame = 0;
  int _round = 0;
};

GameScene* gScene = nullptr;

// Google Benchmark's table of the 60-ball board, for reading alongside the figures.
void BM_GameFrame(benchmark::State& state) {
  for (auto _ : state) gScene->Frame();
}

void BM_Box2DStep(benchmark::State& state) {
  BareWorld world(*gScene);
  for (int i = 0; i < 120; ++i) world.Step();
  for (auto _ : state) world.Step();
}

BENCHMARK(BM_GameFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Box2DStep)->Unit(benchmark::kMicrosecond);

// Game frames against bare steps of the same board, interleaved; each sample is one round
// of kicks on both sides, in step, so both time the same stretch of play.
constexpr int kPairs = 41;
bench::PairResult CompareWithBareStep(GameScene& scene) {
  BareWorld world(scene);
  for (int i = 0; i < 2 * kKickEvery; ++i) {
    scene.Frame();
    world.Step();
  }
  return bench::InterleaveCalls([&] { scene.Frame(); }, [&] { world.Step(); }, kKickEvery, kKickEvery, kPairs);
}

// The shipped binary, headless, 20 bot games: game seconds per wall second and peak memory.
struct AutoplayRun {
  bool ok = false;
  double gameSeconds = 0;
  double wallSeconds = 0;
  long peakKilobytes = 0;
};

AutoplayRun RunAutoplay() {
  AutoplayRun result;
  const auto dir = std::filesystem::temp_directory_path() / ("orbvane-bench-bot-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  const std::string binary = std::string(ORBVANE_BINARY_DIR) + "/app/orbvane";
  int out[2];
  if (pipe(out) != 0) return result;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    const std::string data = dir.string();
    execl(binary.c_str(), binary.c_str(), "--headless", "--autoplay", "--games", "20", "--seed", "7", "--data-dir",
          data.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
  close(out[0]);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.peakKilobytes = usage.ru_maxrss;
  std::filesystem::remove_all(dir);
  const auto last = text.rfind("{\"summary\"");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || last == std::string::npos) return result;
  const auto summary = nlohmann::json::parse(text.substr(last), nullptr, false);
  if (!summary.is_object()) return result;
  result.gameSeconds = summary.value("gameSeconds", 0.0);
  result.ok = true;
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const AutoplayRun bot = RunAutoplay();  // first, before this process grows
  double allocations = 0.0;
  std::map<int, bench::PairResult> pairs;
  {
    GameScene scene(60);
    gScene = &scene;
    for (int i = 0; i < 120; ++i) scene.Frame();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gScene = nullptr;
    for (int i = 0; i < 300; ++i) scene.Frame();
    constexpr int kFrames = 600;
    const uint64_t before = bench::allocations.load();
    for (int i = 0; i < kFrames; ++i) scene.Frame();
    allocations = double(bench::allocations.load() - before) / kFrames;
  }
  // Each board fresh, so every run times the same frames.
  for (int balls : {60, 120, 240}) {
    GameScene scene(balls);
    pairs[balls] = CompareWithBareStep(scene);
  }

  for (const auto& [balls, result] : pairs) {
    const std::string name = "game_frame_" + std::to_string(balls) + "_balls_vs_box2d_step";
    // The bigger boards may cost no more over the bare step than the 60-ball one's target.
    bench::PrintFigure(name.c_str(), result.ratio, "x", "pairs", "<= 1.2x", result.ratio.median <= 1.2);
  }
  for (const auto& [balls, result] : pairs) {
    const std::string name = "game_frame_" + std::to_string(balls) + "_balls";
    bench::PrintFigure(name.c_str(), bench::Scaled(result.secondsA, 1e6), " us", "samples", "none", true, 1);
  }
  std::printf("game_frame_allocations: %g per frame (target 0) %s\n", allocations, allocations == 0.0 ? "ok" : "MISSED");
  if (bot.ok) {
    std::printf("bot_speed: %.0f game s per wall s (target none) ok\n", bot.gameSeconds / bot.wallSeconds);
    const double mb = double(bot.peakKilobytes) / 1024.0;
    std::printf("autoplay_peak_memory: %.1f MB (target < 64 MB) %s\n", mb, mb < 64.0 ? "ok" : "MISSED");
  } else {
    std::printf("autoplay_peak_memory: run failed (target < 64 MB) MISSED\n");
  }
  return 0;
}
