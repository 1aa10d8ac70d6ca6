/*
 * Exercises the scene core by stepping frames by hand and checking what ran, in which order and
 * how often. Small components record their callbacks, either into a shared string trace or into
 * counters and flags, and the tests compare those records after each step. Together they cover the
 * component lifecycle, loading, deferred destruction, transforms, templates, delayed calls,
 * routines and tweens. Timed tests count in frames of 1/60 s, so the number of frames stepped
 * decides which side of a deadline an assertion falls on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/scene/Engine.h"
#include "engine/scene/RoutineRunner.h"
#include "engine/scene/Tween.h"
#include "tests/support/EngineFixture.h"

using namespace engine;

namespace {

// Points at the running test's trace, set and cleared by the fixture below. While it is null,
// callbacks record nothing.
std::vector<std::string>* gTrace = nullptr;
void Trace(const std::string& s) {
  if (gTrace) gTrace->push_back(s);
}

// Traces each lifecycle callback under its id. Start also sets off a delayed call, a routine and a
// one-second tween, so a single component shows where each of these falls within a frame.
class Recorder : public ComponentT<Recorder> {
public:
  std::string id = "r";
  bool spawnInUpdate = false;
  void Awake() override { Trace(id + ".Awake"); }
  void OnEnable() override { Trace(id + ".OnEnable"); }
  void Start() override {
    Trace(id + ".Start");
    // Even with no delay the call is not made on the spot: it comes after Update in the same
    // frame.
    Invoke(&Recorder::Delayed, 0.0f);
    // The routine runs at once up to its first wait, so its first trace entry appears only in the
    // following frame.
    StartRoutine(Waiter());
    Tween::Value(gameObject(), 0.0f, 1.0f, 1.0f, [this](float) { Trace(id + ".Tween"); });
  }
  void Update() override {
    Trace(id + ".Update");
    if (spawnInUpdate) {
      // Cleared before spawning so that this component creates one object, not one per frame.
      spawnInUpdate = false;
      auto& o = engine().CreateObject("late");
      // The component has already woken when the id is assigned, so its Awake and OnEnable are
      // traced as "r" and only later callbacks as "late".
      o.AddComponent<Recorder>().id = "late";
    }
  }
  void LateUpdate() override { Trace(id + ".LateUpdate"); }
  void OnDisable() override { Trace(id + ".OnDisable"); }
  void OnDestroy() override { Trace(id + ".OnDestroy"); }
  void Delayed() { Trace(id + ".Invoke"); }
  Routine Waiter() {
    co_await NextFrame{};
    Trace(id + ".Routine");
    co_await WaitForEndOfFrame{};
    Trace(id + ".EndOfFrame");
  }
};

class CoreTest : public testsupport::EngineFixture {
protected:
  void SetUp() override {
    EngineFixture::SetUp();
    gTrace = &trace;
  }
  void TearDown() override {
    // The engine goes down first, while the trace is still attached, so callbacks made during
    // teardown write to a vector that is still alive. Only then is the pointer cleared.
    EngineFixture::TearDown();
    gTrace = nullptr;
  }
  std::vector<std::string> trace;
};

TEST_F(CoreTest, FrameRunsEveryStepInTheDocumentedOrder) {
  auto& o = engine->CreateObject("a");
  o.AddComponent<Recorder>();
  EXPECT_EQ(trace, (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
  trace.clear();
  Frames(1);
  EXPECT_EQ(trace, (std::vector<std::string>{"r.Start", "r.Update", "r.Invoke", "r.Tween", "r.LateUpdate"}));
  trace.clear();
  Frames(1);
  // Start and the delayed call do not repeat. The routine resumes between Update and the tweens,
  // then waits again and finishes after LateUpdate.
  EXPECT_EQ(trace, (std::vector<std::string>{"r.Update", "r.Routine", "r.Tween", "r.LateUpdate", "r.EndOfFrame"}));
}

TEST_F(CoreTest, ObjectsCreatedDuringAFrameActFromTheNextOne) {
  auto& o = engine->CreateObject("a");
  o.AddComponent<Recorder>().spawnInUpdate = true;
  Frames(1);
  trace.clear();
  Frames(1);
  // The spawned object woke during the first frame and starts only now.
  ASSERT_GE(trace.size(), 2u);
  // Being first in the trace shows that starts come before the updates of older objects too.
  EXPECT_EQ(trace[0], "late.Start");
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "late.Update"), 1);
}

TEST_F(CoreTest, LoadingDefersAwakeUntilTheSceneIsBuilt) {
  engine->BeginLoad();
  auto& o = engine->CreateObject("a");
  auto& r = o.AddComponent<Recorder>();
  // Set after AddComponent but before EndLoad; the traced name proves that Awake saw the
  // configured value.
  r.id = "configured";
  EXPECT_TRUE(trace.empty());
  engine->EndLoad();
  EXPECT_EQ(trace, (std::vector<std::string>{"configured.Awake", "configured.OnEnable"}));
}

TEST_F(CoreTest, DestroyIsSweptAtTheEndOfTheFrame) {
  auto& parent = engine->CreateObject("p");
  parent.AddComponent<Recorder>().id = "p";
  auto& child = engine->CreateObject("c", &parent);
  child.AddComponent<Recorder>().id = "c";
  Frames(1);
  trace.clear();
  const size_t before = engine->ObjectCount();
  engine->Destroy(parent);
  // Marking the parent marks its children at once, and lookups by name skip it from here on,
  // although both objects still count until the sweep.
  EXPECT_TRUE(child.isDestroyed());
  EXPECT_EQ(engine->Find("p"), nullptr);
  EXPECT_EQ(engine->ObjectCount(), before);  // still there until the sweep
  Frames(1);
  EXPECT_EQ(engine->ObjectCount(), before - 2);
  // No updates after the destroy; children go first.
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "p.Update"), 0);
  // Index of the first matching entry, or the trace's size if there is none, so a missing
  // left-hand entry fails the comparisons below.
  auto at = [&](const std::string& s) { return std::find(trace.begin(), trace.end(), s) - trace.begin(); };
  EXPECT_LT(at("c.OnDestroy"), at("p.OnDestroy"));
  EXPECT_LT(at("p.OnDisable"), at("p.OnDestroy"));
}

TEST_F(CoreTest, DeactivationReachesChildrenAndReactivationDoesNotStartTwice) {
  auto& parent = engine->CreateObject("p");
  auto& child = engine->CreateObject("c", &parent);
  child.AddComponent<Recorder>().id = "c";
  Frames(1);
  trace.clear();
  parent.SetActive(false);
  EXPECT_FALSE(child.activeInHierarchy());
  // The child's own flag is untouched; only its effective state follows the parent. That is why
  // reactivating the parent alone brings the child back.
  EXPECT_TRUE(child.activeSelf());
  Frames(1);
  std::erase(trace, "c.Tween");  // tweens are not tied to activity
  EXPECT_EQ(trace, (std::vector<std::string>{"c.OnDisable"}));
  trace.clear();
  parent.SetActive(true);
  Frames(1);
  EXPECT_EQ(trace[0], "c.OnEnable");
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "c.Start"), 0);
}

// --- hierarchy and transforms

TEST_F(CoreTest, ReparentingKeepsTheWorldPose) {
  auto& a = engine->CreateObject("a");
  a.transform().SetLocalPosition({10, 0, 0});
  a.transform().SetLocalEulerAngles({0, 0, 90});
  a.transform().SetLocalScale(Vec3(2.0f));
  auto& b = engine->CreateObject("b");
  b.transform().SetPosition({3, 4, 5});
  b.transform().SetEulerAngles({0, 0, 30});
  b.SetParent(&a);
  const Vec3 p = b.transform().position();
  EXPECT_NEAR(p.x, 3, 1e-4);
  EXPECT_NEAR(p.y, 4, 1e-4);
  EXPECT_NEAR(p.z, 5, 1e-4);
  EXPECT_NEAR(b.transform().eulerAngles().z, 30, 1e-3);
  EXPECT_NEAR(b.transform().lossyScale().x, 1, 1e-5);
  // The parent is scaled by 2, so keeping a world scale of 1 takes a local scale of 0.5.
  EXPECT_NEAR(b.transform().localScale().x, 0.5f, 1e-5);
  // Passing false keeps the local values instead of the world pose. Without a parent, local and
  // world positions coincide.
  b.SetParent(nullptr, false);
  EXPECT_NEAR(b.transform().position().x, b.transform().localPosition().x, 1e-6);
}

TEST_F(CoreTest, EulerAnglesAreDegreesIn0To360) {
  struct Case {
    Vec3 in, out;
  } cases[] = {{{0, 0, -90}, {0, 0, 270}}, {{0, 0, 450}, {0, 0, 90}}, {{30, 40, 50}, {30, 40, 50}}, {{0, 0, 0}, {0, 0, 0}},
               {{0, 0, -0.0f}, {0, 0, 0}},   {{0, 0, 360}, {0, 0, 0}},   {{0, 0, -360}, {0, 0, 0}},
               {{90, 0, 0}, {90, 0, 0}},     {{0, 180, 0}, {0, 180, 0}}, {{0, 0, 180}, {0, 0, 180}}};
  auto& o = engine->CreateObject("o");
  for (const Case& c : cases) {
    o.transform().SetEulerAngles(c.in);
    const Vec3 e = o.transform().eulerAngles();
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(e[i], 0.0f);
      // Negative zero compares equal to zero and would pass the range check above, so the sign bit
      // is tested separately.
      EXPECT_FALSE(std::signbit(e[i])) << "axis " << i << " of " << c.in.z << " is -0, written as -0.0";
      EXPECT_LT(e[i], 360.0f);
      // Compares around the circle: 359.995 against an expected 0 differs by 359.995 one way but
      // only 0.005 the other, and the smaller distance counts.
      const float d = std::fmod(std::fabs(e[i] - c.out[i]), 360.0f);
      EXPECT_LT(std::min(d, 360.0f - d), 1e-2f) << "axis " << i << " of " << c.in.z;
    }
  }
}

TEST_F(CoreTest, FindAndInstantiateCopyTheWholeTemplate) {
  auto& t = engine->CreateTemplate("Ball");
  t.tag = "Ball";
  t.SetLayer(8);
  t.AddComponent<Recorder>().id = "tpl";
  // A child created under a template becomes part of it, so it stays asleep and is copied along
  // with it.
  auto& child = engine->CreateObject("Shadow", &t);
  child.transform().SetLocalPosition({0, -0.1f, 0});
  EXPECT_TRUE(child.isTemplate());
  EXPECT_TRUE(trace.empty());  // templates never wake

  auto& copy = engine->Instantiate(t);
  EXPECT_FALSE(copy.isTemplate());
  EXPECT_EQ(copy.tag, "Ball");
  EXPECT_EQ(copy.layer(), 8);
  ASSERT_NE(copy.Find("Shadow"), nullptr);
  // The copy owns a child of its own rather than sharing the template's.
  EXPECT_NE(copy.Find("Shadow"), &child);
  EXPECT_FLOAT_EQ(copy.Find("Shadow")->transform().localPosition().y, -0.1f);
  ASSERT_NE(copy.GetComponent<Recorder>(), nullptr);
  EXPECT_EQ(copy.GetComponent<Recorder>()->id, "tpl");
  EXPECT_EQ(trace, (std::vector<std::string>{"tpl.Awake", "tpl.OnEnable"}));
  // Template and copy carry the same tag, so this also shows that the search passes over
  // templates.
  EXPECT_EQ(engine->FindWithTag("Ball"), &copy);
}

// --- delayed calls

class Caller : public ComponentT<Caller> {
public:
  int a = 0, b = 0;
  void A() { ++a; }
  void B() { ++b; }
};

TEST_F(CoreTest, CancellingOneDelayedCallLeavesTheOthers) {
  auto& inv = engine->CreateObject("o").AddComponent<Caller>();
  inv.Invoke(&Caller::A, 0.1f);
  inv.Invoke(&Caller::B, 0.1f);
  EXPECT_TRUE(inv.IsInvoking(&Caller::A));
  inv.CancelInvoke(&Caller::A);
  EXPECT_FALSE(inv.IsInvoking(&Caller::A));
  EXPECT_TRUE(inv.IsInvoking(&Caller::B));
  Frames(5);  // 0.083 s: not yet
  EXPECT_EQ(inv.b, 0);
  Frames(1);  // 0.1 s
  EXPECT_EQ(inv.a, 0);
  EXPECT_EQ(inv.b, 1);
  EXPECT_FALSE(inv.IsInvoking());
}

TEST_F(CoreTest, DelayedCallsFollowTheTimeScale) {
  auto& inv = engine->CreateObject("o").AddComponent<Caller>();
  engine->time().timeScale = 0.0f;
  inv.Invoke(&Caller::A, 0.05f);
  // Half a second of real time, ten times the delay, but no game time passes at scale 0.
  Frames(30);
  EXPECT_EQ(inv.a, 0);
  engine->time().timeScale = 1.0f;
  // Three frames at full speed make up exactly the 0.05 s delay.
  Frames(3);
  EXPECT_EQ(inv.a, 1);
}

// --- routines

struct Guard {
  // Must outlive the guard, which writes through it on destruction.
  bool* flag;
  ~Guard() { *flag = true; }
};

class Runner : public ComponentT<Runner> {
public:
  int stage = 0;
  bool unwound = false;
  Routine WaitTwice(float seconds) {
    // Lives in the coroutine's frame, so its destructor runs whether the routine finishes or is
    // destroyed while suspended. This is how the tests see that a stopped routine was unwound.
    Guard g{&unwound};
    stage = 1;
    co_await WaitForSeconds{seconds};
    stage = 2;
    co_await WaitForSeconds{seconds};
    stage = 3;
  }
  Routine Child(int* out) {
    co_await WaitForSeconds{0.1f};
    *out = 1;
  }
  Routine Parent(int* out) {
    // Resumes only once the child has finished, so the result is 1 + 10 = 11. Without that wait
    // the child would overwrite the sum with 1.
    co_await Child(out);
    *out += 10;
  }
};

TEST_F(CoreTest, ARoutineStoppedMidWaitNeverResumesAndUnwinds) {
  auto& r = engine->CreateObject("o").AddComponent<Runner>();
  RoutineHandle h = r.StartRoutine(r.WaitTwice(0.5f));
  EXPECT_EQ(r.stage, 1);  // ran to its first wait at once
  // Past the first wait at 0.5 s but short of the second, which ends around 1 s.
  Seconds(0.55);
  EXPECT_EQ(r.stage, 2);
  r.StopRoutine(h);
  EXPECT_TRUE(r.unwound);
  EXPECT_FALSE(r.IsRoutineRunning(h));
  Seconds(2.0);
  EXPECT_EQ(r.stage, 2);
  r.StopRoutine(h);  // a stale handle is harmless
}

TEST_F(CoreTest, RoutinesEndWithTheirObjectsActivityAndLife) {
  auto& o = engine->CreateObject("o");
  auto& r = o.AddComponent<Runner>();
  RoutineHandle h = r.StartRoutine(r.WaitTwice(0.1f));
  o.SetActive(false);
  EXPECT_FALSE(r.IsRoutineRunning(h));
  EXPECT_TRUE(r.unwound);
  EXPECT_FALSE(r.StartRoutine(r.WaitTwice(0.1f)));  // inactive objects start none

  auto& o2 = engine->CreateObject("o2");
  auto& r2 = o2.AddComponent<Runner>();
  h = r2.StartRoutine(r2.WaitTwice(0.1f));
  engine->Destroy(o2);
  Frames(1);
  // Asked of the engine's runner, since the component that started the routine is gone after the
  // sweep.
  EXPECT_FALSE(engine->routines().IsRunning(h));
  EXPECT_EQ(engine->routines().Count(), 0u);
}

TEST_F(CoreTest, WaitsInGameTimeRealTimeAndChildRoutines) {
  auto& r = engine->CreateObject("o").AddComponent<Runner>();
  int out = 0;
  r.StartRoutine(r.Parent(&out));
  bool real = false;
  engine->time().timeScale = 0.5f;
  // The coroutine reaches its captures through this lambda object, so the lambda is a named local
  // that outlives the routine. Calling a temporary would leave them dangling after the first wait.
  auto realWait = [&]() -> Routine {
    co_await WaitForSecondsRealtime{0.1f};
    real = true;
  };
  r.StartRoutine(realWait());
  Frames(7);  // 0.117 s real, 0.058 s game
  EXPECT_TRUE(real);
  EXPECT_EQ(out, 0);
  Frames(6);  // 0.108 s game
  EXPECT_EQ(out, 11);
}

// --- tweens

TEST_F(CoreTest, ACancelledTweenRunsNoFurtherStepOrCompletion) {
  auto& o = engine->CreateObject("o");
  bool completed = false;
  Tween::Move(o, {10, 0, 0}, 1.0f).OnComplete([&] { completed = true; });
  Tween::Scale(o, 2.0f, 1.0f);
  Seconds(0.5);
  const Vec3 at = o.transform().position();
  EXPECT_GT(at.x, 4.0f);
  EXPECT_LT(at.x, 6.0f);
  EXPECT_TRUE(Tween::IsTweening(o));
  // Cancels by object, so both the move and the scale stop.
  Tween::Cancel(o);
  EXPECT_FALSE(Tween::IsTweening(o));
  Seconds(1.0);
  EXPECT_FLOAT_EQ(o.transform().position().x, at.x);
  EXPECT_FALSE(completed);
}

TEST_F(CoreTest, PingPongGoesThereAndBackEachLegTakingTheStatedTime) {
  auto& o = engine->CreateObject("o");
  int completed = 0;
  // Each leg counts as one loop: two loops of 0.2 s make one trip out and back, and completion
  // fires after the second, not at the far end.
  Tween::Scale(o, 1.25f, 0.2f).SetEase(Ease::OutSine).Loops(2, LoopType::PingPong).OnComplete([&] { ++completed; });
  Frames(12);  // 0.2 s: at the far end
  EXPECT_NEAR(o.transform().localScale().x, 1.25f, 1e-3);
  Frames(6);
  EXPECT_GT(o.transform().localScale().x, 1.0f);
  EXPECT_EQ(completed, 0);
  Frames(6);  // 0.4 s: back home, done once
  EXPECT_NEAR(o.transform().localScale().x, 1.0f, 1e-5);
  EXPECT_EQ(completed, 1);
  Frames(12);
  EXPECT_EQ(completed, 1);
  EXPECT_FALSE(Tween::IsTweening(o));
}

TEST_F(CoreTest, LoopsCarryLeftoverTimeAndDelaysWait) {
  auto& o = engine->CreateObject("o");
  float last = -1;
  // 0.05 s legs don't divide into 1/60 s frames: the restart must not drift.
  Tween::Value(o, 0.0f, 1.0f, 0.05f, [&](float v) { last = v; }).Loops(-1, LoopType::Restart);
  Frames(60);  // 1 s = exactly 20 loops
  // A loop boundary must read as the start of the next loop, 0, and not as the end of the last, 1.
  EXPECT_NEAR(last, 0.0f, 1e-3);
  float v2 = -1;
  int starts = 0;
  Tween::Value(o, 0.0f, 10.0f, 1.0f, [&](float v) { v2 = v; }).Delay(0.5f).OnStart([&] { ++starts; });
  // 29 frames are 0.483 s, just inside the delay: the setter has not been called, so v2 keeps its
  // initial -1.
  Frames(29);
  EXPECT_EQ(starts, 0);
  EXPECT_FLOAT_EQ(v2, -1);
  Frames(31);  // 0.5 s after the delay ended
  EXPECT_EQ(starts, 1);
  // Halfway through a one-second tween to 10. One frame moves the value by about 0.17, so the
  // tolerance allows for a frame's difference.
  EXPECT_NEAR(v2, 5.0f, 0.2f);
}

TEST_F(CoreTest, ShakeEaseReturnsToTheStart) {
  struct Case {
    float t, v;
  } cases[] = {{0, 0}, {0.25f, 1}, {0.5f, 0}, {0.75f, -1}, {1, 0}};
  for (const Case& c : cases) EXPECT_NEAR(eases::Shake(c.t), c.v, 1e-5) << c.t;
  auto& o = engine->CreateObject("o");
  o.transform().SetLocalPosition({1, 0, 0});
  // This ease ends at 0 instead of 1, so the tween finishes at its starting x of 1.0 and never
  // settles on the 1.5 it is given.
  Tween::MoveLocalX(o, 1.5f, 0.3f).SetEase(Ease::Shake);
  Seconds(0.4);
  EXPECT_NEAR(o.transform().localPosition().x, 1.0f, 1e-5);
}

TEST_F(CoreTest, TweensIgnoringTimeScaleRunInRealTime) {
  auto& o = engine->CreateObject("o");
  engine->time().timeScale = 0.0f;
  Tween::MoveLocalY(o, 3.0f, 0.5f).IgnoreTimeScale();
  // 31 frames are 0.517 s of real time, just past the tween's end.
  Frames(31);
  EXPECT_FLOAT_EQ(o.transform().localPosition().y, 3.0f);
}

}  // namespace

namespace {

class Ticker : public ComponentT<Ticker> {
public:
  std::string id;
  // Update writes through this unchecked, so it must be set before the first frame.
  std::vector<std::string>* log = nullptr;
  void Update() override { log->push_back(id); }
};

TEST_F(CoreTest, UpdatesKeepTheirOrderAcrossDisableAndDeactivation) {
  std::vector<std::string> order;
  std::vector<Ticker*> t;
  for (const char* id : {"a", "b", "c"}) {
    auto& c = engine->CreateObject(id).AddComponent<Ticker>();
    c.id = id;
    c.log = &order;
    t.push_back(&c);
  }
  Frames(1);
  t[0]->SetEnabled(false);
  t[1]->gameObject().SetActive(false);
  order.clear();
  Frames(1);
  EXPECT_EQ(order, (std::vector<std::string>{"c"}));
  // Brought back in the reverse order, b before a, so the expected a, b, c can't come from the
  // order of re-enabling.
  t[1]->gameObject().SetActive(true);
  t[0]->SetEnabled(true);
  order.clear();
  Frames(1);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace

namespace {

class Destroyer : public ComponentT<Destroyer> {
public:
  GameObject* victim = nullptr;
  // Required: OnDestroy counts through it unconditionally, whereas the victim may be null.
  int* destroyed = nullptr;
  void OnDestroy() override {
    ++*destroyed;
    if (victim) engine().Destroy(*victim);
  }
};

TEST_F(CoreTest, ObjectsDestroyedDuringTheSweepGetTheirOwnSweepNextFrame) {
  int destroyed = 0;
  auto& first = engine->CreateObject("first").AddComponent<Destroyer>();
  auto& later = engine->CreateObject("later").AddComponent<Destroyer>();
  first.destroyed = later.destroyed = &destroyed;
  // The sweep goes newest first, so "later" has been passed when "first" destroys it.
  first.victim = &later.gameObject();
  Frames(1);
  engine->Destroy(first.gameObject());
  Frames(1);
  // Only "first" has had its OnDestroy. "later" is marked by now but waits for the next frame's
  // sweep, which brings the count to 2.
  EXPECT_EQ(destroyed, 1);
  Frames(1);
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(engine->Find("later"), nullptr);
}

}  // namespace
