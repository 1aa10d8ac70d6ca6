// Built against the analytics library alone, which links only the engine: the game's headers
// are not on its include path, so this must not compile.
#include "game/GameController.h"
