#include <SDL.h>
#include "platform/sdl/Backend.h"
