#include <SDL.h>
#include "engine/sdl/Backend.h"
