# The shipped folders and, for each, the folders it may include: a partial order that states
# the real dependencies. Each folder's library links exactly the libraries its line names.
# cmake/CheckLayers.cmake holds every source to its line and fails when the lines form a cycle
# (the "layers" test). The engine's modules are subfolders of the one engine layer.
set(ORBVANE_LAYERS
  app packaging tools scene render game pickups board ui effects audio ads services core analytics engine platform/headless platform/sdl platform/web
  collector collector/report)

# app/: the program: command line, settings, the window or headless loop; chooses the backend
set(ORBVANE_LAYER_app           tools scene render game audio services engine platform/headless)
# packaging/: the icons, desktop entry, AppStream file and the Debian package
set(ORBVANE_LAYER_packaging     scene render engine)
# tools/: the bot, the state dump, input recording and replay
set(ORBVANE_LAYER_tools         game pickups board ui ads engine)
# scene/: the scene file's reader and the builders of the scene, the HUD and the pickups
set(ORBVANE_LAYER_scene         game pickups board ui effects audio ads services engine)
# render/: the game's art and the renderer, through the engine's drawing interface; each theme's
# art unit (render/themes) holds its music as audio's data type, which the app hands to audio
set(ORBVANE_LAYER_render        scene game pickups board ui effects audio ads core engine)
# game/: the game controller and its session: queue, aiming, merging, power-ups, saved session
set(ORBVANE_LAYER_game          pickups board ui effects audio ads services core analytics engine)
# pickups/: pickups and their pool, the display grid
set(ORBVANE_LAYER_pickups       board effects engine)
# board/: the ball, the ball pool, magnet and force areas
set(ORBVANE_LAYER_board         effects audio core engine)
# ui/: the player's interface: HUD and panels, tutorial, touch input, camera fit
set(ORBVANE_LAYER_ui            audio ads services core engine)
# effects/: visual effects: particles, trails, shine, the aim line
set(ORBVANE_LAYER_effects       engine)
# audio/: the sound manager, the music player and the synthesized clips
set(ORBVANE_LAYER_audio         core engine)
# ads/: the ad manager and the local ads SDK stand-in
set(ORBVANE_LAYER_ads           services engine)
# services/: remote configuration, attribution and deep links, game telemetry
set(ORBVANE_LAYER_services      core analytics engine)
# core/: the values and tables the game's folders share
set(ORBVANE_LAYER_core)
# analytics/: the analytics library
set(ORBVANE_LAYER_analytics     engine)
# engine/: the engine, headless, in modules: base, scene, physics, ui, audio, net, storage, raster, platform
set(ORBVANE_LAYER_engine)
# collector/: orbvane-collector, the maker's program beside the game: it receives the records,
# stores them and serves the report; it reaches none of the game's folders
set(ORBVANE_LAYER_collector     collector/report)
# collector/report/: the A/B test report, from the collector's `events` table
set(ORBVANE_LAYER_collector/report)
# platform/headless/: the backend without a machine (no window, events or sound; a virtual
# clock), and the template a new backend starts from
set(ORBVANE_LAYER_platform/headless engine)
# platform/sdl/: the SDL2 backend of the engine's platform and drawing interfaces
set(ORBVANE_LAYER_platform/sdl  engine)
# platform/web/: the browser backend over the SDL one, the page, its tests and tools
set(ORBVANE_LAYER_platform/web  engine platform/sdl)

# A layer's subfolders are part of it (render/themes, the engine's modules), except these:
# platform/web's hold the page's own programs (its main, tools and smoke test), which sit above
# every folder as app/ does.
set(ORBVANE_LAYERS_WITHOUT_SUBFOLDERS platform/web)

# SDL is the desktop backend of the engine's drawing and platform interfaces
# (engine/platform/Graphics.h, engine/platform/Platform.h): only these folders include it (or a
# header of platform/sdl). The check also holds tests/ and bench/ to it, besides the layers above.
# The browser backend (platform/web) runs the SDL backend inside the page's loop.
set(ORBVANE_SDL_FOLDERS platform/sdl platform/web tests/platform/sdl)
set(ORBVANE_SDL_CHECKED_TREES tests bench)

# A folder's library target: platform/<name> is orbvane_<name>, any other folder orbvane_<folder>.
function(orbvane_layer_target layer out)
  string(REGEX REPLACE "^platform/" "" name ${layer})
  set(${out} orbvane_${name} PARENT_SCOPE)
endfunction()

# A folder's library linked to the libraries of the folders its line names.
function(orbvane_link_layer target layer)
  foreach(below IN LISTS ORBVANE_LAYER_${layer})
    orbvane_layer_target(${below} lib)
    target_link_libraries(${target} PUBLIC ${lib})
  endforeach()
endfunction()

# A game folder's library: its sources (its subfolders' too, such as render/themes), linked to
# the libraries of the folders its line names.
function(orbvane_folder name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(orbvane_${name} STATIC ${sources} ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  orbvane_public_headers(orbvane_${name} ${name} RECURSE)
  orbvane_link_layer(orbvane_${name} ${name})
  orbvane_warnings(orbvane_${name})
  if(EMSCRIPTEN AND name IN_LIST ORBVANE_WEB_COLD_DIRS)
    target_compile_options(orbvane_${name} PRIVATE -Oz)
  endif()
endfunction()
