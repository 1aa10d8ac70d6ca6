/*
 * Runs a real engine in frames of 0.02 s and checks what game code can observe of its 2D physics:
 * callbacks, queries, poses, velocities, body counts and log lines. The fixture builds balls,
 * trigger areas and a walled board from components, and a Probe on the balls and areas stores the
 * callbacks it receives. A test sets up a scene, calls Steps, then compares the stored calls and
 * body state with values worked out by hand from speed, radius and step length. Tests that play
 * several rounds in one engine must clear away the old round, or build a new engine, before the
 * next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/EdgeCollider2D.h"
#include "engine/scene/Engine.h"
#include "engine/base/Log.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "tests/support/EngineFixture.h"

using namespace engine;

namespace {

// Records what physics tells its object; hooks let a test act from inside a callback.
class Probe : public ComponentT<Probe> {
public:
  // Copies in call order. The object pointers inside them do not keep those objects alive, so
  // compare them only while the scene still stands.
  std::vector<Collision2D> collisions;
  std::vector<std::string> triggerEnters;
  // Frame numbers let a test tell in which step a call came, not just how often: the enter frame
  // is compared with the first stay frame.
  std::vector<uint64_t> enterFrames;
  std::vector<uint64_t> stayFrames;
  // Receives the probe it runs on, so one lambda can serve several objects and still tell which
  // side was called.
  std::function<void(Probe&, const Collision2D&)> onCollision;

  void OnCollisionEnter2D(const Collision2D& c) override {
    // Stored before the hook runs, so the hit counts even when the hook disables, deactivates or
    // destroys one of the two objects.
    collisions.push_back(c);
    if (onCollision) onCollision(*this, c);
  }
  void OnTriggerEnter2D(Collider2D& other) override {
    triggerEnters.push_back(other.gameObject().name);
    enterFrames.push_back(engine().time().frameCount());
  }
  void OnTriggerStay2D(Collider2D&) override { stayFrames.push_back(engine().time().frameCount()); }
};

// Half the side of the board. A ball of radius 0.5 bounces with its centre at 4.5, so a centre at
// 5 or beyond would mean that it went through a wall.
constexpr float kHalfBoard = 5.0f;

class PhysicsTest : public testsupport::EngineFixture {
protected:
  Physics2D& physics() { return engine->physics(); }
  // One frame of exactly one physics step.
  void Steps(int n) {
    // At 0.02 s a step, a ball at 5 units/s moves 0.1 units per step. The step counts in the tests
    // follow from that: 3 units take 30 steps.
    for (int i = 0; i < n; ++i) engine->Frame(0.02);
  }

  // Builds a dynamic ball that keeps the default radius of 0.5 and the default mass of 1, both of
  // which the expected values rely on. No gravity acts in these scenes, so a ball without velocity
  // stays where it is put.
  GameObject& Ball(const std::string& name, Vec2 at, Vec2 velocity = Vec2(0.0f), int layer = 0) {
    GameObject& o = engine->CreateObject(name);
    o.SetLayer(layer);
    o.transform().SetPosition({at.x, at.y, 0.0f});
    auto& rb = o.AddComponent<Rigidbody2D>();
    rb.SetVelocity(velocity);
    // The second value is the bounciness. At 1 a hit loses no speed, which lets tests predict
    // where a ball is after it bounced.
    o.AddComponent<CircleCollider2D>().SetMaterial({0.0f, 1.0f});
    o.AddComponent<Probe>();
    return o;
  }
  // A closed square of walls around the origin.
  GameObject& Board(float half = kHalfBoard) {
    // The board gets no Rigidbody2D and no Probe: collisions with it report a null rigidbody, and
    // ProbeOf must not be used on it.
    GameObject& o = engine->CreateObject("board");
    auto& edge = o.AddComponent<EdgeCollider2D>();
    edge.SetPoints({{-half, -half}, {half, -half}, {half, half}, {-half, half}});
    // Joins the last point to the first. Without it the four points make three walls and the left
    // side stays open.
    edge.SetLoop(true);
    edge.SetMaterial({0.0f, 1.0f});
    return o;
  }
  // A trigger circle without a Rigidbody2D of its own, so it stays in place unless code moves it
  // or it is parented to something that moves.
  GameObject& Area(const std::string& name, Vec2 at, float radius) {
    GameObject& o = engine->CreateObject(name);
    o.transform().SetPosition({at.x, at.y, 0.0f});
    auto& c = o.AddComponent<CircleCollider2D>();
    c.SetRadius(radius);
    c.SetTrigger(true);
    o.AddComponent<Probe>();
    return o;
  }
  // Dereferences without a check, so the object must carry a Probe, as those from Ball and Area
  // do.
  static Probe& ProbeOf(GameObject& o) { return *o.GetComponent<Probe>(); }
  static Rigidbody2D& Body(GameObject& o) { return *o.GetComponent<Rigidbody2D>(); }
};

// Checks each axis by itself, so the tolerance bounds a square around the expected point and a
// failure names the axis that is off.
void ExpectNear(Vec2 actual, Vec2 expected, float tolerance, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
}

// The centres start 4 units apart and touch at 1, so 3 units close at 10 units/s in 0.3 s, about
// step 15. The other 35 steps would show a repeated report.
TEST_F(PhysicsTest, AContactIsReportedOnceToEachSideAfterTheStep) {
  GameObject& a = Ball("a", {-2.0f, 0.0f}, {5.0f, 0.0f});
  GameObject& b = Ball("b", {2.0f, 0.0f}, {-5.0f, 0.0f});
  std::vector<std::string> order;
  for (GameObject* o : {&a, &b})
    ProbeOf(*o).onCollision = [&](Probe& self, const Collision2D& c) {
      order.push_back(self.gameObject().name);
      // The step is over: both bodies already wrote their pose back...
      for (GameObject* x : {&a, &b}) EXPECT_EQ(Vec2(x->transform().position()), Body(*x).position());
      // ...and the world takes queries and changes.
      EXPECT_NE(physics().OverlapCircle(c.contactPoint, 0.3f), nullptr);
    };
  Steps(50);

  // One call per side, with a told before b. The next test builds on this order.
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(ProbeOf(a).collisions.size(), 1u);
  ASSERT_EQ(ProbeOf(b).collisions.size(), 1u);
  const Collision2D& ca = ProbeOf(a).collisions[0];
  EXPECT_EQ(ca.gameObject, &b);
  EXPECT_EQ(ca.collider, b.GetComponent<CircleCollider2D>());
  // In a's report, collider is the other side's and otherCollider is a's own.
  EXPECT_EQ(ca.otherCollider, a.GetComponent<CircleCollider2D>());
  EXPECT_EQ(ca.rigidbody, &Body(b));
  ExpectNear(ca.normal, {-1.0f, 0.0f}, 1e-4f, "normal from b towards a");
  ExpectNear(ca.contactPoint, {0.0f, 0.0f}, 0.05f, "contact point");
  // Measured before the bounce: b moves at -5 and a at 5, which gives -5 - 5 = -10. After the
  // bounce the same difference would be +10.
  ExpectNear(ca.relativeVelocity, {-10.0f, 0.0f}, 1e-3f, "b's velocity relative to a");
  const Collision2D& cb = ProbeOf(b).collisions[0];
  EXPECT_EQ(cb.gameObject, &a);
  ExpectNear(cb.normal, {1.0f, 0.0f}, 1e-4f, "normal from a towards b");
  ExpectNear(cb.relativeVelocity, {10.0f, 0.0f}, 1e-3f, "a's velocity relative to b");
  // Bounciness 1: they part at full speed.
  EXPECT_NEAR(Body(a).velocity().x, -5.0f, 1e-3f);
}

// Because a hears of the contact first, its hook can take b out of play while b's own report is
// still due. Each way of doing so must also cancel that report.
TEST_F(PhysicsTest, ACallbackMayRemoveTheOtherSideWhichThenHearsNothing) {
  enum class Act { Deactivate, Destroy, DisableCollider, MakeGhost };
  for (Act act : {Act::Deactivate, Act::Destroy, Act::DisableCollider, Act::MakeGhost}) {
    SCOPED_TRACE(int(act));
    // Drops the old engine before the next one is made. Assigning directly would build the new
    // engine while the old one still exists.
    engine.reset();
    engine = MakeEngine();
    GameObject& a = Ball("a", {-2.0f, 0.0f}, {5.0f, 0.0f});
    GameObject& b = Ball("b", {2.0f, 0.0f}, {-5.0f, 0.0f});
    // Sits in b's way back: if b still bounced off a, it would move right from 0.5 and touch c at
    // 2.5, about 20 steps after the hit and well within the 100 steps run.
    GameObject& c = Ball("c", {3.5f, 0.0f});
    std::vector<std::string> heard;
    ProbeOf(b).onCollision = [&](Probe&, const Collision2D&) { heard.push_back("b"); };
    ProbeOf(a).onCollision = [&](Probe&, const Collision2D& hit) {
      heard.push_back("a");
      GameObject& other = *hit.gameObject;
      switch (act) {
        case Act::Deactivate: other.SetActive(false); break;
        case Act::Destroy: engine->Destroy(other); break;
        case Act::DisableCollider: other.GetComponent<CircleCollider2D>()->SetEnabled(false); break;
        case Act::MakeGhost:  // what a merge does to both balls
          // Changes a as well, so the callback also alters the object whose report is being
          // delivered.
          for (GameObject* x : {&a, &other}) {
            Body(*x).SetBodyType(RigidbodyType2D::Static);
            x->GetComponent<CircleCollider2D>()->SetEnabled(false);
          }
          break;
      }
    };
    Steps(100);
    EXPECT_EQ(heard, std::vector<std::string>{"a"});
    // b collides no more: c, where it would have bounced to, is never touched.
    EXPECT_TRUE(ProbeOf(c).collisions.empty());
  }
}

// The radii 1 and 0.5 add up to an overlap at centre distances below 1.5. The ball gets there
// after about 15 steps and leaves after about 45, so 60 steps cover the whole passage.
TEST_F(PhysicsTest, TriggersEnterOnceAndStayEveryStepWhileOverlapping) {
  GameObject& area = Area("area", {0.0f, 0.0f}, 1.0f);
  GameObject& ball = Ball("ball", {-3.0f, 0.0f}, {5.0f, 0.0f});
  Steps(60);

  EXPECT_EQ(ProbeOf(area).triggerEnters, std::vector<std::string>{"ball"});
  EXPECT_EQ(ProbeOf(ball).triggerEnters, std::vector<std::string>{"area"});
  EXPECT_TRUE(ProbeOf(ball).collisions.empty());
  EXPECT_EQ(Body(ball).velocity(), Vec2(5.0f, 0.0f));  // a trigger never pushes
  // Overlapping while |x| < 1.5: 3 units at 5 units/s, 30 steps, each one reported.
  const std::vector<uint64_t>& stays = ProbeOf(ball).stayFrames;
  // One step of slack on either side of 30, because rounding can move the first or last
  // overlapping step.
  ASSERT_GE(stays.size(), 29u);
  EXPECT_LE(stays.size(), 31u);
  // The step that reports the enter reports no stay; stays begin one frame later and then come
  // without a gap.
  EXPECT_EQ(stays.front(), ProbeOf(ball).enterFrames[0] + 1);
  for (size_t i = 1; i < stays.size(); ++i) EXPECT_EQ(stays[i], stays[i - 1] + 1);
  // Both sides get their stays in the same frames, not just equally many.
  EXPECT_EQ(ProbeOf(area).stayFrames, stays);
}

TEST_F(PhysicsTest, ADeactivatedObjectLeavesItsTriggerPairsSilently) {
  GameObject& area = Area("area", {0.0f, 0.0f}, 1.0f);
  GameObject& ball = Ball("ball", {0.2f, 0.0f});
  Steps(40);  // long enough for the ball at rest to fall asleep
  EXPECT_EQ(ProbeOf(ball).triggerEnters.size(), 1u);
  // One enter and 39 stays make up the 40 steps, so stays keep coming after the ball has fallen
  // asleep.
  EXPECT_EQ(ProbeOf(ball).stayFrames.size(), 39u);

  area.SetActive(false);
  Steps(5);
  // Five more steps add no stay, since the pair ended with the deactivation.
  EXPECT_EQ(ProbeOf(ball).stayFrames.size(), 39u);
  EXPECT_EQ(physics().touchingPairCount(), 0);

  // Back over the sleeping ball: it is found again.
  area.SetActive(true);
  Steps(5);
  // Coming back counts as a new overlap, so a second enter is due although neither object has
  // moved.
  EXPECT_EQ(ProbeOf(ball).triggerEnters.size(), 2u);
  EXPECT_GT(ProbeOf(ball).stayFrames.size(), 39u);
}

// A sleeping body does not look for new overlaps by moving, so the moving trigger has to find it.
// The owner runs from x -3 to 3 at height 2, and its area carries the overlap to the sleeper.
TEST_F(PhysicsTest, ATriggerOnAChildOfAMovingBallFollowsItOverSleepingBalls) {
  GameObject& sleeper = Ball("sleeper", {3.0f, 0.0f});
  Steps(40);
  // A precondition of the test: with a sleeper still awake, the checks below would prove nothing
  // about sleeping bodies.
  ASSERT_FALSE(Body(sleeper).IsAwake());
  GameObject& owner = Ball("owner", {-3.0f, 2.0f}, {5.0f, 0.0f});  // passes above, never touching
  GameObject& area = Area("area", {0.0f, 0.0f}, 2.0f);
  // With false the area keeps its local position (0, 0) and so ends up centred on the owner. Had
  // it kept its world position, it would trail the ball at an offset and never overlap it.
  area.SetParent(&owner, false);
  // Area and sleeper overlap within 2 + 0.5 = 2.5 units. At a height difference of 2 that leaves
  // 1.5 sideways, so the enter comes once the owner passes x 1.5, after about 45 steps.
  Steps(60);
  EXPECT_EQ(ProbeOf(sleeper).triggerEnters, std::vector<std::string>{"area"});
  EXPECT_FALSE(ProbeOf(sleeper).stayFrames.empty());
  // The area also reports the ball it hangs on, and does so first, because it overlaps that ball
  // from the start.
  EXPECT_EQ(ProbeOf(area).triggerEnters, (std::vector<std::string>{"owner", "sleeper"}));
  EXPECT_TRUE(ProbeOf(owner).collisions.empty());
}

// Casts a circle of radius 0.5 through a scene with a wall, a ball and a box, and compares every
// part of the hit with values worked out by hand.
TEST_F(PhysicsTest, CircleCastFindsWallsBallsAndBoxesWithPointNormalAndDistance) {
  Board();
  Ball("ball", {0.0f, 2.0f}).SetLayer(8);
  GameObject& box = engine->CreateObject("box");
  box.transform().SetPosition({3.0f, -3.0f, 0.0f});
  // Centred on (3, -3) with size 2, the box spans x 2 to 4 and y -4 to -2, so casts from the left
  // meet its face at x 2.
  box.AddComponent<BoxCollider2D>().SetSize({2.0f, 2.0f});
  GameObject& launcher = Ball("launcher", {0.0f, -4.0f});
  Body(launcher).SetBodyType(RigidbodyType2D::Static);

  // The point lies on the surface that was hit, while distance is how far the circle's centre
  // travels. Cast up from (2, 0), the centre stops at y 4.5, so the distance is 4.5 and the point
  // is (2, 5).
  struct Case {
    Vec2 origin, direction;
    const char* collider;
    Vec2 point, normal;
    float distance;
  };
  // Makes {d, d} a unit vector. From x 1 the centre has 3.5 units to go until 4.5, which along the
  // diagonal is a distance of 3.5 / d.
  const float d = std::sqrt(0.5f);
  // Directions have length 1, also (-0.28, -0.96), so distances are in world units. The start at y
  // -3.003 overlaps the launcher by 0.003 and must still count as touching, not as a hit, when the
  // cast moves away.
  const Case cases[] = {
      {{2.0f, 0.0f}, {0.0f, 1.0f}, "board", {2.0f, 5.0f}, {0.0f, -1.0f}, 4.5f},
      {{0.0f, 0.0f}, {1.0f, 0.0f}, "board", {5.0f, 0.0f}, {-1.0f, 0.0f}, 4.5f},
      {{1.0f, 0.0f}, {d, d}, "board", {5.0f, 3.5f}, {-1.0f, 0.0f}, 3.5f / d},
      {{-1.0f, 1.0f}, {-0.28f, -0.96f}, "board", {-1.0f - 0.28f * 5.5f / 0.96f, -5.0f}, {0.0f, 1.0f}, 5.5f / 0.96f},
      {{0.0f, -2.0f}, {0.0f, 1.0f}, "ball", {0.0f, 1.5f}, {0.0f, -1.0f}, 3.0f},
      {{0.0f, -2.0f}, {-1.0f, 0.0f}, "board", {-5.0f, -2.0f}, {1.0f, 0.0f}, 4.5f},
      {{0.0f, -2.5f}, {1.0f, 0.0f}, "box", {2.0f, -2.5f}, {-1.0f, 0.0f}, 1.5f},
      // From touching the launcher ball: moving away from it or along it is no hit of it,
      // moving into it is a hit at once.
      {{0.0f, -3.0f}, {0.0f, 1.0f}, "ball", {0.0f, 1.5f}, {0.0f, -1.0f}, 4.0f},
      {{0.0f, -3.0f}, {1.0f, 0.0f}, "box", {2.0f, -3.0f}, {-1.0f, 0.0f}, 1.5f},
      {{0.0f, -3.003f}, {0.0f, 1.0f}, "ball", {0.0f, 1.5f}, {0.0f, -1.0f}, 4.003f},
      {{0.0f, -3.0f}, {0.6f, -0.8f}, "launcher", {0.0f, -3.5f}, {0.0f, 1.0f}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.collider) + " from (" + std::to_string(c.origin.x) + ", " +
                 std::to_string(c.origin.y) + ")");
    auto hit = physics().CircleCast(c.origin, 0.5f, c.direction, 20.0f);
    // An ASSERT, because the lines below dereference the hit.
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->collider->gameObject().name, c.collider);
    ExpectNear(hit->point, c.point, 0.005f, "point");
    ExpectNear(hit->normal, c.normal, 1e-3f, "normal");
    EXPECT_NEAR(hit->distance, c.distance, 0.005f);
    // The centroid is the circle's centre at the hit, one radius from the point along the normal.
    ExpectNear(hit->centroid, hit->point + hit->normal * 0.5f, 0.005f, "centroid");
    EXPECT_NEAR(hit->fraction, hit->distance / 20.0f, 1e-5f);
  }
  // Reaching the wall takes 4.5 units, and the cast allows only 4.
  EXPECT_FALSE(physics().CircleCast({0.0f, 0.0f}, 0.5f, {1.0f, 0.0f}, 4.0f).has_value()) << "too short";
  // Starts 0.3 from the ball's centre, deep inside it, so the hit is immediate whatever the
  // direction.
  auto inside = physics().CircleCast({0.0f, 2.3f}, 0.5f, {1.0f, 0.0f}, 4.0f);
  ASSERT_TRUE(inside.has_value());
  EXPECT_EQ(inside->collider->gameObject().name, "ball");
  EXPECT_EQ(inside->distance, 0.0f);
}

TEST_F(PhysicsTest, LayerMasksAndTheCollisionMatrixSelectColliders) {
  // Bit n stands for layer n: 2^8 + 2^9 = 256 + 512 = 768.
  EXPECT_EQ(Physics2D::LayerMask({8, 9}), 768u);
  GameObject& onEight = Ball("eight", {0.0f, 2.0f}, {}, 8);
  Ball("nine", {0.0f, 4.0f}, {}, 9);
  Ball("zero", {0.0f, 0.5f});

  // The ball on layer 0 is nearest to the start, but the mask leaves it out, so the first hit is
  // the ball on layer 8.
  auto hit = physics().CircleCast({0.0f, -2.0f}, 0.5f, {0.0f, 1.0f}, 10.0f, Physics2D::LayerMask({8, 9}));
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->collider->gameObject().name, "eight");
  hit = physics().CircleCast({0.0f, -2.0f}, 0.5f, {0.0f, 1.0f}, 10.0f, Physics2D::LayerMask({9}));
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->collider->gameObject().name, "nine");
  // At y 1.25 the circle lies 0.75 from the centres of both "zero" and "eight", within its reach
  // of 0.3 + 0.5 = 0.8. The mask decides which one is found, and the unmasked query below finds
  // both.
  EXPECT_EQ(physics().OverlapCircle({0.0f, 1.25f}, 0.3f, Physics2D::LayerMask({8})),
            onEight.GetComponent<Collider2D>());
  // Both balls are 1 unit away and the reach is only 0.4 + 0.5 = 0.9.
  EXPECT_EQ(physics().OverlapCircle({0.0f, 3.0f}, 0.4f, Physics2D::LayerMask({8, 9})), nullptr);
  std::vector<Collider2D*> all;
  EXPECT_EQ(physics().OverlapCircleAll({0.0f, 1.25f}, 0.3f, Physics2D::kAllLayers, all), 2);
  EXPECT_EQ(all.size(), 2u);

  // Balls on ignored layers pass through each other; moving one to another layer applies at once.
  physics().IgnoreLayerCollision(8, 9);
  // Asked with the layers swapped, since ignoring a pair works in both directions.
  EXPECT_TRUE(physics().GetIgnoreLayerCollision(9, 8));
  GameObject& mover = Ball("mover", {-3.0f, -3.0f}, {5.0f, 0.0f}, 9);
  GameObject& wall = Ball("wall", {0.0f, -3.0f}, {}, 8);
  Body(wall).SetBodyType(RigidbodyType2D::Static);
  Steps(40);
  EXPECT_TRUE(ProbeOf(mover).collisions.empty());
  // Forty steps at 0.1 take the mover from x -3 to about 1, straight through the wall ball.
  EXPECT_GT(Body(mover).position().x, 0.5f);
  // The same run again with velocity kept. On layer 8 the mover touches the wall ball at x -1
  // after about 20 steps and is back near -3 at the end.
  mover.transform().SetPosition({-3.0f, -3.0f, 0.0f});
  mover.SetLayer(8);
  Steps(40);
  EXPECT_EQ(ProbeOf(mover).collisions.size(), 1u);
  EXPECT_LT(Body(mover).position().x, -0.5f);
}

// At 900 units/s a ball covers 18 units in a step, more than the 10 units between the walls.
// Checking only where a step ends would let it jump out, which Continuous must prevent.
TEST_F(PhysicsTest, AFastContinuousBallNeverLeavesTheBoard) {
  Board();
  const Vec2 shots[] = {{900.0f, 310.0f}, {-450.0f, 870.0f}, {37.0f, -990.0f}, {-700.0f, -700.0f}};
  std::vector<GameObject*> balls;
  for (size_t i = 0; i < std::size(shots); ++i) {
    GameObject& ball = Ball("ball" + std::to_string(i), {2.0f * float(i) - 3.0f, 0.0f}, shots[i]);
    Body(ball).SetCollisionDetection(CollisionDetectionMode2D::Continuous);
    balls.push_back(&ball);
  }
  for (int step = 0; step < 300; ++step) {
    Steps(1);
    for (GameObject* ball : balls) {
      const Vec2 p = Body(*ball).position();
      // Looked at after each step, so a failure names the first step at which a ball got out.
      ASSERT_LT(std::abs(p.x), kHalfBoard) << ball->name << " at step " << step;
      ASSERT_LT(std::abs(p.y), kHalfBoard) << ball->name << " at step " << step;
    }
  }
  // Shows that the balls really kept bouncing; one stuck in place would pass the position checks
  // too.
  for (GameObject* ball : balls) EXPECT_GT(ProbeOf(*ball).collisions.size(), 20u) << ball->name;
}

// The ball reaches both walls at (4.5, 4.5) after about 15 steps. Two segments of the same
// collider must give one report, and the bounce must turn both velocity components.
TEST_F(PhysicsTest, AWallCornerIsOneContact) {
  GameObject& board = Board();
  GameObject& ball = Ball("ball", {3.0f, 3.0f}, {5.0f, 5.0f});
  Steps(50);  // into the corner, where it touches two segments at once, and half-way back
  ASSERT_EQ(ProbeOf(ball).collisions.size(), 1u);
  EXPECT_EQ(ProbeOf(ball).collisions[0].gameObject, &board);
  // The board has a collider but no Rigidbody2D, so there is none to report.
  EXPECT_EQ(ProbeOf(ball).collisions[0].rigidbody, nullptr);
  EXPECT_LT(Body(ball).velocity().x, 0.0f);
  EXPECT_LT(Body(ball).velocity().y, 0.0f);
}

TEST_F(PhysicsTest, BodyTypesSwitchAsABallGoesFromQueueToBoard) {
  GameObject& ball = Ball("ball", {0.0f, 0.0f});
  GameObject& hitter = Ball("hitter", {-3.0f, 0.0f}, {5.0f, 0.0f});
  Rigidbody2D& rb = Body(ball);

  // Kinematic: moved only by code; forces and hits leave it be.
  rb.SetBodyType(RigidbodyType2D::Kinematic);
  rb.AddForce({100.0f, 0.0f});
  Steps(40);
  // Compared exactly: neither the force nor the hitter may shift a kinematic body at all.
  EXPECT_EQ(rb.position(), Vec2(0.0f, 0.0f));
  // The hitter still hears of the contact and bounces, touching at x -1 after about 20 steps.
  EXPECT_EQ(ProbeOf(hitter).collisions.size(), 1u);
  EXPECT_LT(Body(hitter).velocity().x, 0.0f);

  // Static: an obstacle with no velocity at all.
  rb.SetVelocity({3.0f, 0.0f});
  // Switching to Static clears the velocity set just before, so it cannot come back when the body
  // turns Dynamic again.
  rb.SetBodyType(RigidbodyType2D::Static);
  EXPECT_EQ(rb.velocity(), Vec2(0.0f));

  // Dynamic: shot, it moves and responds to forces again.
  rb.SetBodyType(RigidbodyType2D::Dynamic);
  rb.SetVelocity({0.0f, 2.0f});
  Steps(10);
  // Ten steps of 0.02 s at 2 units/s make 0.4 units, counted from the unmoved start.
  EXPECT_NEAR(rb.position().y, 0.4f, 1e-4f);
  rb.AddForce({0.0f, 50.0f});  // one step only: mass 1, dt 0.02 gives +1 unit/s
  // The second step shows that the force is spent: had it acted in both, the speed would be 4.
  Steps(2);
  EXPECT_NEAR(rb.velocity().y, 3.0f, 1e-4f);
}

// The two balls differ in radius and scale but are both given mass 4, so equal forces must give
// equal speeds.
TEST_F(PhysicsTest, MassSetsTheDensityAndForcesActForOneStep) {
  GameObject& small = Ball("small", {-2.0f, 0.0f});
  GameObject& big = Ball("big", {3.0f, 0.0f});
  big.GetComponent<CircleCollider2D>()->SetRadius(1.5f);
  big.transform().SetLocalScale(Vec3(1.5f));
  for (GameObject* o : {&small, &big}) {
    Body(*o).SetMass(4.0f);
    Body(*o).AddForce({8.0f, 0.0f});
  }
  Steps(3);
  // 8 / 4 * 0.02 = 0.04 units/s after three steps. A force acting in all three would give 0.12.
  for (GameObject* o : {&small, &big}) EXPECT_NEAR(Body(*o).velocity().x, 8.0f / 4.0f * 0.02f, 1e-6f) << o->name;
}

// The ball crosses the target's place three times: with the collider disabled, with the object
// inactive, and with both back in play. Only the third pass may give a contact.
TEST_F(PhysicsTest, DisabledCollidersAndInactiveObjectsStopContacts) {
  GameObject& target = Ball("target", {0.0f, 0.0f});
  Body(target).SetBodyType(RigidbodyType2D::Static);
  GameObject& ball = Ball("ball", {-3.0f, 0.0f}, {5.0f, 0.0f});
  auto& collider = *target.GetComponent<CircleCollider2D>();

  collider.SetEnabled(false);
  EXPECT_FALSE(collider.isSimulated());
  Steps(40);
  EXPECT_TRUE(ProbeOf(ball).collisions.empty());
  // By now the ball is near x 1 and out of reach of the query, so a hit could only be the disabled
  // collider.
  EXPECT_EQ(physics().OverlapCircle({0.0f, 0.0f}, 0.1f), nullptr);

  // Enabled again before the object goes inactive, so the second pass tests the inactive object
  // alone.
  collider.SetEnabled(true);
  target.SetActive(false);
  Body(ball).SetVelocity({-5.0f, 0.0f});
  Steps(40);
  EXPECT_TRUE(ProbeOf(ball).collisions.empty());

  Body(ball).SetVelocity({5.0f, 0.0f});
  // The ball is back near x -3 here. Reactivating the target while the ball overlapped it would
  // start the contact from inside.
  target.SetActive(true);
  Steps(40);
  EXPECT_EQ(ProbeOf(ball).collisions.size(), 1u);
  EXPECT_EQ(ProbeOf(target).collisions.size(), 1u);
}

// Bodies out of play leave Box2D's body list; the ones stepped must keep the order they would
// have had listed all along, or a crowded board plays out differently.
TEST_F(PhysicsTest, BodiesOutOfPlayLeaveNoTraceOnTheOnesInPlay) {
  constexpr int kBalls = 16;
  // toggle: balls leave and come back before they have shapes (which changes nothing
  // physical), in an order of their own; spares: bodies never simulated sit between them.
  auto play = [&](bool toggle, bool spares) {
    // A new engine for each run, so two runs differ only in the two flags.
    engine.reset();
    engine = MakeEngine();
    Board();
    // A wall out of play until the engine shuts down, and goes with the rest.
    Board(kHalfBoard + 1.0f).SetActive(false);
    std::vector<GameObject*> balls;
    for (int i = 0; i < kBalls; ++i) {
      if (spares) {
        GameObject& spare = engine->CreateObject("spare");
        spare.AddComponent<Rigidbody2D>().SetSimulated(false);
        spare.AddComponent<CircleCollider2D>();
      }
      GameObject& o = engine->CreateObject("ball" + std::to_string(i));
      // Lays the balls out in four rows of four, 2 units apart: ball 5 is in column 1, row 1, at
      // (-1, -1).
      o.transform().SetPosition({-3.0f + float(i % 4) * 2.0f, -3.0f + float(i / 4) * 2.0f, 0.0f});
      // Turning 2.4 radians per ball sends them off in many directions at the same speed of 9,
      // which makes for many collisions.
      const float a = float(i) * 2.4f;
      o.AddComponent<Rigidbody2D>().SetVelocity({std::cos(a) * 9.0f, std::sin(a) * 9.0f});
      balls.push_back(&o);
    }
    if (toggle) {
      // The balls come back in another order than they left in, and neither is the order of
      // creation. Simply appending returning bodies to the list would therefore show up as a
      // different order.
      for (int i : {3, 9, 1, 14}) Body(*balls[size_t(i)]).SetSimulated(false);
      for (int i : {1, 14, 9, 3}) Body(*balls[size_t(i)]).SetSimulated(true);
      // The same through SetActive, with balls 5 and 12 returning in reverse.
      balls[5]->SetActive(false);
      balls[12]->SetActive(false);
      balls[12]->SetActive(true);
      balls[5]->SetActive(true);
    }
    // Shapes come last and in the same ball order in each run, so the order of creating shapes
    // cannot cause a difference.
    for (GameObject* o : balls) o->AddComponent<CircleCollider2D>().SetMaterial({0.1f, 0.9f});
    Steps(300);
    std::vector<Vec2> at;
    for (GameObject* o : balls) at.push_back(Body(*o).position());
    return at;
  };
  const std::vector<Vec2> plain = play(false, false);
  const std::pair<bool, bool> cases[] = {{true, false}, {false, true}, {true, true}};
  for (const auto& [toggle, spares] : cases) {
    const std::vector<Vec2> other = play(toggle, spares);
    for (int i = 0; i < kBalls; ++i) {
      // Exact equality on purpose: a change in solving order first shows in the last digits, and
      // 300 steps of collisions make it grow. A tolerance would only blur what is tested.
      EXPECT_EQ(other[size_t(i)].x, plain[size_t(i)].x) << "ball " << i << " toggle " << toggle << " spares " << spares;
      EXPECT_EQ(other[size_t(i)].y, plain[size_t(i)].y) << "ball " << i << " toggle " << toggle << " spares " << spares;
    }
  }
}

// A step visits only bodies that take part: enabled, and moving or with shapes.
TEST_F(PhysicsTest, AStepVisitsOnlyTheBodiesThatTakePart) {
  GameObject& o = engine->CreateObject("ball");
  auto& rb = o.AddComponent<Rigidbody2D>();
  // Set by the third case and used by the two after it.
  CircleCollider2D* collider = nullptr;
  struct Case {
    const char* what;
    std::function<void()> act;
    int stepped;
  };
  // The cases build on one another: each act changes the state that the one before left, so they
  // cannot be reordered or run alone.
  const Case cases[] = {
      {"dynamic, no shape yet: it still moves", [] {}, 1},
      {"static, no shape", [&] { rb.SetBodyType(RigidbodyType2D::Static); }, 0},
      {"static with a shape", [&] { collider = &o.AddComponent<CircleCollider2D>(); }, 1},
      {"its shape disabled", [&] { collider->SetEnabled(false); }, 0},
      {"its shape enabled again", [&] { collider->SetEnabled(true); }, 1},
      {"object inactive", [&] { o.SetActive(false); }, 0},
      {"object active again", [&] { o.SetActive(true); }, 1},
      {"not simulated", [&] { rb.SetSimulated(false); }, 0},
      {"made dynamic, still not simulated", [&] { rb.SetBodyType(RigidbodyType2D::Dynamic); }, 0},
      {"simulated again", [&] { rb.SetSimulated(true); }, 1},
  };
  for (const Case& c : cases) {
    c.act();
    // Read before the step, so the count has to be right as soon as the change is made.
    EXPECT_EQ(physics().steppedBodyCount(), c.stepped) << c.what;
    // A body out of play still exists; only its place among the stepped ones is given up.
    EXPECT_EQ(physics().bodyCount(), 1) << c.what;
    Steps(1);
  }
}

// A force lasts until the next step, whether or not the body was in play for it.
TEST_F(PhysicsTest, AForceOnABodyTakenOutOfPlayLastsUntilTheNextStepOnly) {
  for (const bool stepOutOfPlay : {false, true}) {
    GameObject& ball = Ball("ball", {0.0f, 0.0f});
    Body(ball).AddForce({50.0f, 0.0f});
    // Without a step in between, leaving and returning must not lose the force. With one, the
    // force is used up although the body never felt it.
    ball.SetActive(false);
    if (stepOutOfPlay) Steps(1);
    ball.SetActive(true);
    Steps(1);
    EXPECT_FLOAT_EQ(Body(ball).velocity().x, stepOutOfPlay ? 0.0f : 50.0f * 0.02f) << stepOutOfPlay;
    // Clears the origin for the second round, whose ball starts in the same place and would
    // otherwise overlap this one.
    engine->Destroy(ball);
    Steps(1);
  }
}

// Covers both directions: a transform changed by code moves the body before the step, and the
// step's result goes back to the transform.
TEST_F(PhysicsTest, CodeMovesTeleportBodiesAndBodiesMoveTheirTransforms) {
  GameObject& container = engine->CreateObject("container");
  container.transform().SetPosition({1.0f, 1.0f, 0.0f});
  GameObject& ball = Ball("ball", {0.0f, 0.0f}, {1.0f, 0.0f});
  ball.SetParent(&container);
  // Local (0, 0) under a container at (1, 1) is world (1, 1). One step at 1 unit/s then adds 0.02
  // to x.
  ball.transform().SetLocalPosition({0.0f, 0.0f, -2.0f});
  Steps(1);
  // The body jumped to the new place, moved a step, and wrote x and y back (z kept).
  ExpectNear(Body(ball).position(), {1.02f, 1.0f}, 1e-5f, "after the code move");
  const Vec3 p = ball.transform().position();
  EXPECT_NEAR(p.x, 1.02f, 1e-5f);
  EXPECT_EQ(p.z, -2.0f);

  // Moving the parent carries the body along.
  container.transform().SetPosition({-2.0f, 3.0f, 0.0f});
  Steps(1);
  // The first step left the ball 0.02 from its parent in local x; the move keeps that, and the
  // second step adds another 0.02.
  ExpectNear(Body(ball).position(), {-2.0f + 0.04f, 3.0f}, 1e-4f, "after the parent moved");

  // A turn about z by code turns the body; the body turns the object about world z and
  // leaves any 3-D tilt as it was.
  Body(ball).SetVelocity({0.0f, 0.0f});
  // Drag would slow the turn and spoil the expected 90 * 0.02 = 1.8 degrees.
  Body(ball).SetAngularDrag(0.0f);
  Body(ball).SetAngularVelocity(90.0f);
  ball.transform().SetRotation(QuatFromEuler({30.0f, 0.0f, 45.0f}));
  // The direction in which the object's x axis points, seen along z. The tilt affects it too, so
  // only the change between two readings is compared.
  auto heading = [&] {
    const Vec3 x = ball.transform().rotation() * Vec3(1.0f, 0.0f, 0.0f);
    return std::atan2(x.y, x.x) * kRad2Deg;
  };
  // The angle between the object's z axis and the world's. Turning about world z cannot change it,
  // so any drift means that the tilt was damaged.
  auto tilt = [&] { return std::acos((ball.transform().rotation() * Vec3(0.0f, 0.0f, 1.0f)).z) * kRad2Deg; };
  const float before = heading();
  Steps(1);
  EXPECT_NEAR(Body(ball).rotation(), 45.0f + 90.0f * 0.02f, 1e-3f);
  EXPECT_NEAR(heading() - before, 90.0f * 0.02f, 1e-3f);
  EXPECT_NEAR(tilt(), 30.0f, 1e-3f);
}

// The balls start just touching, at centre distance 1. Resizing a while it touches b must not end
// the contact and report it anew.
TEST_F(PhysicsTest, ScalingACircleResizesItAndKeepsItsContacts) {
  GameObject& a = Ball("a", {0.0f, 0.0f});
  GameObject& b = Ball("b", {1.0f, 0.0f});
  Body(b).SetBodyType(RigidbodyType2D::Static);
  Steps(2);
  ASSERT_EQ(ProbeOf(a).collisions.size(), 1u);
  for (float s : {1.1f, 1.2f, 1.25f, 1.1f, 1.0f}) {
    a.transform().SetLocalScale(Vec3(s));
    Steps(1);
  }
  EXPECT_EQ(ProbeOf(a).collisions.size(), 1u);
  a.transform().SetLocalScale(Vec3(3.0f));
  Steps(1);
  // Read after the step, since the growing ball overlaps the static b and may have been pushed
  // away from it.
  const Vec2 centre = Body(a).position();
  // Scale 3 makes the radius 1.5, so a point 1.4 below the centre is inside and one 1.6 below is
  // outside. Looking straight down keeps b out of the way.
  EXPECT_EQ(physics().OverlapCircle(centre + Vec2(0.0f, -1.4f), 0.0f), a.GetComponent<Collider2D>());
  EXPECT_EQ(physics().OverlapCircle(centre + Vec2(0.0f, -1.6f), 0.0f), nullptr);
}

TEST_F(PhysicsTest, TemplatesHaveNoBodiesAndCopiesOwnTheirs) {
  GameObject& prefab = engine->CreateTemplate("prefab");
  prefab.AddComponent<CircleCollider2D>().SetRadius(0.25f);  // collider first: the body is adopted
  prefab.AddComponent<Rigidbody2D>().SetMass(3.0f);
  EXPECT_EQ(physics().bodyCount(), 0);

  GameObject& copy = engine->Instantiate(prefab);
  EXPECT_EQ(physics().bodyCount(), 1);
  // The copy's collider must point to the copy's own rigidbody, not to that of the template.
  EXPECT_EQ(copy.GetComponent<Collider2D>()->attachedRigidbody(), copy.GetComponent<Rigidbody2D>());
  EXPECT_EQ(copy.GetComponent<Rigidbody2D>()->bodyType(), RigidbodyType2D::Dynamic);
  EXPECT_EQ(physics().OverlapCircle({0.3f, 0.0f}, 0.1f), copy.GetComponent<Collider2D>());

  engine->Destroy(copy);
  // Destroy is followed by a frame before the body count and the query are checked.
  Steps(1);
  EXPECT_EQ(physics().bodyCount(), 0);
  EXPECT_EQ(physics().OverlapCircle({0.0f, 0.0f}, 1.0f), nullptr);

  // A rigidbody added to a collider's object takes over its static body.
  GameObject& rock = engine->CreateObject("rock");
  rock.AddComponent<CircleCollider2D>();
  auto& rb = rock.AddComponent<Rigidbody2D>();
  rb.SetVelocity({1.0f, 0.0f});
  // Fifty steps of 0.02 s at 1 unit/s move it 1 unit, which shows that the adopted body has become
  // dynamic. The count of 1 shows that no second body was made.
  Steps(50);
  EXPECT_EQ(physics().bodyCount(), 1);
  EXPECT_NEAR(rock.transform().position().x, 1.0f, 1e-4f);
}

TEST_F(PhysicsTest, BadSettingsAreLoggedAndLeaveSoundState) {
  // Must exist before the bad calls, since the checks look for their messages in it.
  Log::Capture log;
  GameObject& o = engine->CreateObject("wall");
  auto& edge = o.AddComponent<EdgeCollider2D>();
  // Two equal points count as one, too few for a chain, so the collider stays out of the
  // simulation until it gets usable points.
  edge.SetPoints({{1.0f, 1.0f}, {1.0f, 1.0f}});
  EXPECT_TRUE(
      log.Contains("EdgeCollider2D: \"wall\" has 1 distinct point; a chain needs 2, so it collides with nothing"));
  EXPECT_FALSE(edge.isSimulated());
  edge.SetPoints({{1.0f, 1.0f}, {2.0f, 1.0f}});
  EXPECT_TRUE(edge.isSimulated());

  GameObject& ball = Ball("ball", {0.0f, 0.0f});
  Body(ball).SetMass(-1.0f);
  EXPECT_TRUE(log.Contains("Rigidbody2D.SetMass: \"ball\" needs a mass > 0; kept 1"));
  // The rejected value leaves the earlier mass in place.
  EXPECT_EQ(Body(ball).mass(), 1.0f);
  physics().IgnoreLayerCollision(40, 1);
  EXPECT_TRUE(log.Contains("Physics2D.IgnoreLayerCollision: layers 40 and 1 must be within 0..31"));
  // A NaN in a query gives no hit instead of a meaningless one.
  EXPECT_FALSE(physics().CircleCast({NAN, 0.0f}, 0.5f, {1.0f, 0.0f}, 5.0f).has_value());
  EXPECT_TRUE(log.Contains("Physics2D.CircleCast: origin, direction, radius and distance must be numbers"));
  // Steps still run after all the bad input, and the resting ball has not moved.
  Steps(5);
  EXPECT_EQ(Body(ball).position(), Vec2(0.0f));
}

}  // namespace
