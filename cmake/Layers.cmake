# The shipped folders as layers, top first. A folder includes only its own headers and those
# of the folders its line names, each of which stands below it in this order, so the include
# graph has no cycle. cmake/CheckLayers.cmake holds every source to this (the "layers" test),
# and each folder's library links only the libraries below it.
set(ORBVANE_LAYER_ORDER
  collector collector/report app packaging tools render game powerups board presentation ads services core analytics engine/web engine/sdl engine)

# The collector is a program of its own beside the game: it reaches none of the game's folders.
set(ORBVANE_LAYER_collector    collector/report)
set(ORBVANE_LAYER_collector/report)
set(ORBVANE_LAYER_app          tools render game powerups board presentation ads services core analytics engine)
set(ORBVANE_LAYER_packaging    render core engine)
set(ORBVANE_LAYER_tools        game powerups board presentation ads services core analytics engine)
set(ORBVANE_LAYER_render       game powerups board presentation ads services core analytics engine)
set(ORBVANE_LAYER_game         powerups board presentation ads services core analytics engine)
set(ORBVANE_LAYER_powerups     board presentation ads services core analytics engine)
set(ORBVANE_LAYER_board        presentation ads services core analytics engine)
set(ORBVANE_LAYER_presentation ads services core analytics engine)
set(ORBVANE_LAYER_ads          services core analytics engine)
set(ORBVANE_LAYER_services     core analytics engine)
set(ORBVANE_LAYER_core         engine)
set(ORBVANE_LAYER_analytics    engine)
set(ORBVANE_LAYER_engine/web   engine/sdl engine)
set(ORBVANE_LAYER_engine/sdl   engine)
set(ORBVANE_LAYER_engine)

# SDL is the desktop backend of the engine's drawing and platform interfaces (engine/Graphics.h,
# engine/Platform.h): only these folders include it (or a header of engine/sdl). The check also
# holds tests/ and bench/ to it, besides the layers above.
# The browser backend (engine/web) runs the SDL backend inside the page's loop.
set(ORBVANE_SDL_FOLDERS engine/sdl engine/web tests/sdl)
set(ORBVANE_SDL_CHECKED_TREES tests bench)

# A game folder's library: its sources, linked to the library of the layer right below it.
function(orbvane_game_folder name below)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(orbvane_${name} STATIC ${sources} ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  orbvane_public_headers(orbvane_${name} ${name})
  target_link_libraries(orbvane_${name} PUBLIC ${below})
  orbvane_warnings(orbvane_${name})
endfunction()
