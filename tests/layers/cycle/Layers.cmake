# Two folders that name each other: the check must refuse the lines themselves.
set(ORBVANE_LAYERS game board)
set(ORBVANE_LAYER_game board)
set(ORBVANE_LAYER_board game)
set(ORBVANE_SDL_FOLDERS)
set(ORBVANE_SDL_CHECKED_TREES)
