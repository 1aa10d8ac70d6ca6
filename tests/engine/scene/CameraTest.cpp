/*
 * Checks how an orthographic camera maps world points to screen pixels and back, and which live
 * camera the static `Camera::main` names. Tests build cameras on the fixture's engine, mostly
 * through one helper, and compare results with values worked out by hand. Screen points count
 * pixels from the bottom left, with the distance in front of the camera in z.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/scene/Camera.h"
#include "engine/scene/Engine.h"
#include "engine/base/Log.h"
#include "tests/support/EngineFixture.h"

using namespace engine;

namespace {

void ExpectVec3(const Vec3& actual, const Vec3& expected, float tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class CameraTest : public testsupport::EngineFixture {
protected:
  Camera& MakeCamera(const char* name, Vec3 position, float size) {
    GameObject& o = engine->CreateObject(name);
    o.transform().SetPosition(position);
    auto& cam = o.AddComponent<Camera>();
    cam.orthographicSize = size;
    return cam;
  }
};

TEST_F(CameraTest, WorldAndScreenPointsRoundTripOnAPortraitScreen) {
  engine->screenWidth = 1080;
  engine->screenHeight = 1920;
  // Sized as the game sizes it for a 9:16 screen: 5 / 0.5625.
  Camera& cam = MakeCamera("Main Camera", {0.0f, 1.0f, -10.0f}, 5.0f / 0.5625f);
  EXPECT_FLOAT_EQ(cam.aspect(), 0.5625f);
  EXPECT_NEAR(cam.visibleSize().x, 10.0f, 1e-4f);

  // The view centre is mid-screen; the visible edges are the screen's edges.
  ExpectVec3(cam.WorldToScreenPoint({0.0f, 1.0f, 0.0f}), {540.0f, 960.0f, 10.0f}, 1e-3f);
  // With the camera at y = 1 and z = -10, half the visible width is 5 and half the height about
  // 8.89, so this is the top right corner, 10 units deep.
  ExpectVec3(cam.WorldToScreenPoint({5.0f, 1.0f + cam.orthographicSize, 0.0f}), {1080.0f, 1920.0f, 10.0f}, 1e-2f);
  ExpectVec3(cam.WorldToScreenPoint({-5.0f, 1.0f - cam.orthographicSize, 0.0f}), {0.0f, 0.0f, 10.0f}, 1e-2f);

  for (const Vec3& world : {Vec3(0.0f, -7.0f, 0.0f), Vec3(-4.85f, 5.6f, 0.0f), Vec3(3.0f, -2.0f, 1.5f)}) {
    const Vec3 screen = cam.WorldToScreenPoint(world);
    ExpectVec3(cam.ScreenToWorldPoint(screen), world, 1e-4f);
  }
  const Vec3 tap{270.0f, 480.0f, 10.0f};
  ExpectVec3(cam.WorldToScreenPoint(cam.ScreenToWorldPoint(tap)), tap, 1e-2f);
  // A quarter of the way across and up: x is -5 + 0.25 * 10 = -2.5, and y is half the orthographic
  // size below the centre.
  ExpectVec3(cam.ScreenToWorldPoint(tap), {-2.5f, 1.0f - cam.orthographicSize / 2.0f, 0.0f}, 1e-4f);
}

TEST_F(CameraTest, MainIsTheLiveCameraThatWokeLast) {
  EXPECT_EQ(Camera::main, nullptr);
  GameObject& templ = engine->CreateTemplate("camera template");
  templ.AddComponent<Camera>();
  EXPECT_EQ(Camera::main, nullptr);
  Camera& first = MakeCamera("first", Vec3(0.0f), 5.0f);
  EXPECT_EQ(Camera::main, &first);
  Camera& second = MakeCamera("second", Vec3(0.0f), 5.0f);
  EXPECT_EQ(Camera::main, &second);
  engine->Destroy(second.gameObject());
  // Destroyed objects go at the frame's sweep, so main is read only after a frame.
  Frames(1);
  EXPECT_EQ(Camera::main, &first);
  engine.reset();
  EXPECT_EQ(Camera::main, nullptr);
}

TEST_F(CameraTest, ASizeThatCannotProjectIsLoggedOnceAndGivesTheViewCentre) {
  Log::Capture log;
  Camera& cam = MakeCamera("flat", {2.0f, 3.0f, -10.0f}, 0.0f);
  // A zero size leaves no scale to map with, so both directions fall back to the centre. Two
  // failing calls must still log one line.
  ExpectVec3(cam.WorldToScreenPoint({9.0f, 9.0f, 0.0f}), {540.0f, 960.0f, 10.0f}, 1e-4f);
  ExpectVec3(cam.ScreenToWorldPoint({0.0f, 0.0f, 10.0f}), {2.0f, 3.0f, 0.0f}, 1e-4f);
  EXPECT_EQ(log.Count("Camera \"flat\": orthographic size 0.000000 on a 1080x1920 screen cannot project"), 1u);
}

}  // namespace
