/*
 * Grows a texture offset equally in x and y with time and passes it to the TexturedRenderer found
 * on the same object.
 */
#include "effects/RainbowTileController.h"

#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "effects/TexturedRenderer.h"

void RainbowTileController::Start() { m = gameObject().GetComponent<TexturedRenderer>(); }

void RainbowTileController::Update() {
  currentTile += engine::Vec2(1.0f, 1.0f) * engine().time().deltaTime() * tileSpeed;
  if (m) m->mainTextureOffset = currentTile;
}
