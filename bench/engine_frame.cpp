// One engine frame of a busy board (80 bouncing balls inside chain walls, each ball with a
// component that updates every frame) against a bare Box2D step of the same bodies and walls,
// run interleaved, and the heap allocations of a steady-state frame.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/Pairs.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/EdgeCollider2D.h"
#include "engine/scene/Engine.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"


namespace {

using engine::Vec2;

// The shared scene: a portrait board and a grid of balls shot in golden-angle directions.
constexpr int kBalls = 80;
constexpr float kRadius = 0.5f;
constexpr float kSpeed = 8.0f;
constexpr float kHalfWidth = 5.0f;
constexpr float kHalfHeight = 8.0f;
constexpr float kDt = 0.02f;
constexpr int kWarmUpFrames = 120;
// Collisions slower than Box2D's restitution threshold lose a little energy; both sides give
// every ball its speed back on the same frames.
constexpr int kKickEvery = 50;

const std::vector<Vec2> kWall = {
    {-kHalfWidth, -kHalfHeight}, {kHalfWidth, -kHalfHeight}, {kHalfWidth, kHalfHeight}, {-kHalfWidth, kHalfHeight}};

Vec2 StartPosition(int i) { return {-4.2f + 1.2f * float(i % 8), -5.4f + 1.2f * float(i / 8)}; }
Vec2 StartVelocity(int i) {
  const float a = 2.39996323f * float(i);
  return {kSpeed * std::cos(a), kSpeed * std::sin(a)};
}
Vec2 Kicked(Vec2 v, int i) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y);
  return length > 1e-3f ? v * (kSpeed / length) : StartVelocity(i);
}

// The trivial per-frame work a ball component does.
class Roller : public engine::ComponentT<Roller> {
public:
  void Update() override { ++frames; }
  uint64_t frames = 0;
};

struct EngineScene {
  std::filesystem::path dir;
  std::unique_ptr<engine::Engine> engine;
  std::vector<engine::Rigidbody2D*> bodies;
  int frame = 0;

  EngineScene() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orbvane-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    dir = pattern;
    engine::EngineOptions options;
    options.dataDir = dir;
    options.logToFile = false;
    engine = std::make_unique<engine::Engine>(std::move(options));
    engine::GameObject& board = engine->CreateObject("board");
    auto& walls = board.AddComponent<engine::EdgeCollider2D>();
    walls.SetPoints(kWall);
    walls.SetLoop(true);
    walls.SetMaterial({0.0f, 1.0f});
    // Balls live under a container, as the pool keeps them.
    engine::GameObject& container = engine->CreateObject("balls");
    for (int i = 0; i < kBalls; ++i) {
      engine::GameObject& ball = engine->CreateObject("ball", &container);
      const Vec2 p = StartPosition(i);
      ball.transform().SetLocalPosition({p.x, p.y, 0.0f});
      auto& rb = ball.AddComponent<engine::Rigidbody2D>();
      rb.SetAngularDrag(0.0f);
      rb.SetVelocity(StartVelocity(i));
      auto& circle = ball.AddComponent<engine::CircleCollider2D>();
      circle.SetRadius(kRadius);
      circle.SetMaterial({0.0f, 1.0f});
      ball.AddComponent<Roller>();
      bodies.push_back(&rb);
    }
    for (int i = 0; i < kWarmUpFrames; ++i) Frame();
  }
  ~EngineScene() {
    engine.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  void Kick() {
    if (++frame % kKickEvery == 0)
      for (int i = 0; i < kBalls; ++i) bodies[size_t(i)]->SetVelocity(Kicked(bodies[size_t(i)]->velocity(), i));
  }
  void Frame() {
    Kick();
    engine->Frame(kDt);
  }
  void Step() {
    Kick();
    engine->physics().Step(kDt);
  }
};

// The same bodies and fixtures built straight on Box2D: the walls as EdgeCollider2D makes
// them (a loop and its reverse, so they collide from both sides), balls of mass 1.
struct BareScene {
  b2World world{b2Vec2(0.0f, 0.0f)};
  std::vector<b2Body*> bodies;
  int frame = 0;

  BareScene() {
    b2BodyDef wallDef;
    b2Body* wall = world.CreateBody(&wallDef);
    std::vector<b2Vec2> v;
    for (const Vec2& p : kWall) v.emplace_back(p.x, p.y);
    for (int side = 0; side < 2; ++side) {
      if (side == 1) std::reverse(v.begin(), v.end());
      b2ChainShape chain;
      chain.CreateLoop(v.data(), int(v.size()));
      b2FixtureDef fd;
      fd.shape = &chain;
      fd.friction = 0.0f;
      fd.restitution = 1.0f;
      wall->CreateFixture(&fd);
    }
    b2CircleShape circle;
    circle.m_radius = kRadius;
    for (int i = 0; i < kBalls; ++i) {
      b2BodyDef def;
      def.type = b2_dynamicBody;
      const Vec2 p = StartPosition(i);
      const Vec2 vel = StartVelocity(i);
      def.position.Set(p.x, p.y);
      def.linearVelocity.Set(vel.x, vel.y);
      def.angularDamping = 0.0f;
      b2Body* body = world.CreateBody(&def);
      b2FixtureDef fd;
      fd.shape = &circle;
      fd.density = 1.0f / (b2_pi * kRadius * kRadius);
      fd.friction = 0.0f;
      fd.restitution = 1.0f;
      body->CreateFixture(&fd);
      bodies.push_back(body);
    }
    for (int i = 0; i < kWarmUpFrames; ++i) Frame();
  }
  void Frame() {
    if (++frame % kKickEvery == 0)
      for (int i = 0; i < kBalls; ++i) {
        const b2Vec2 v = bodies[size_t(i)]->GetLinearVelocity();
        const Vec2 k = Kicked({v.x, v.y}, i);
        bodies[size_t(i)]->SetLinearVelocity(b2Vec2(k.x, k.y));
      }
    world.Step(kDt, 8, 3);
  }
};

void BM_EngineFrame(benchmark::State& state) {
  EngineScene scene;
  for (auto _ : state) scene.Frame();
}

// The physics step alone, without the rest of the frame: where the overhead lies.
void BM_PhysicsStep(benchmark::State& state) {
  EngineScene scene;
  for (auto _ : state) scene.Step();
}

void BM_Box2DStep(benchmark::State& state) {
  BareScene scene;
  for (auto _ : state) scene.Frame();
}

// Google Benchmark's table, for reading alongside the interleaved figure.
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhysicsStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Box2DStep)->Unit(benchmark::kMicrosecond);


double AllocationsPerSteadyFrame() {
  EngineScene scene;
  constexpr int kFrames = 500;
  const uint64_t before = bench::allocations.load();
  for (int i = 0; i < kFrames; ++i) scene.Frame();
  return double(bench::allocations.load() - before) / kFrames;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const double allocations = AllocationsPerSteadyFrame();
  EngineScene scene;
  BareScene bare;
  // Each sample one round of kicks on both sides, in step (both have run the same warm-up).
  const bench::PairResult pair =
      bench::InterleaveCalls([&] { scene.Frame(); }, [&] { bare.Frame(); }, kKickEvery, kKickEvery, 41);
  bench::PrintFigure("engine_frame_vs_box2d_step", pair.ratio, "x", "pairs", "<= 1.3x", pair.ratio.median <= 1.3);
  std::printf("engine_frame_allocations: %g per frame (target 0) %s\n", allocations,
              allocations == 0.0 ? "ok" : "MISSED");
  return 0;
}
