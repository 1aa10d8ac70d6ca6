/*
 * Adds speed times frame time to an x offset on each update, so the scroll rate does not depend on
 * the frame rate.
 */
#include "effects/AimLineController.h"

#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "effects/TexturedRenderer.h"

void AimLineController::Start() { lineMat = gameObject().GetComponent<TexturedRenderer>(); }

void AimLineController::TileTexture() {
  currentOffset.x += engine().time().deltaTime() * textureTileSpeed;
  if (lineMat) lineMat->mainTextureOffset = engine::Vec2(currentOffset.x, 0.0f);
}
