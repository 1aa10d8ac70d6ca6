#include "game/GameController.h"
