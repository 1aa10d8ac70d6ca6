# The browser build's toolchain settings, for the root CMakeLists.txt under emcmake: the
# web-built libraries (scripts/web-deps.sh; ORBVANE_WEB_DEPS is the prefix it prints) under the
# names the desktop's find_package gives them, and the flags every target compiles with.
set(ORBVANE_WEB_DEPS "" CACHE PATH "Prefix of the web-built libraries (scripts/web-deps.sh)")
if(NOT EXISTS "${ORBVANE_WEB_DEPS}/lib/libSDL2.a")
  message(FATAL_ERROR "ORBVANE_WEB_DEPS does not hold the web libraries: run scripts/web-deps.sh")
endif()
set(deps ${ORBVANE_WEB_DEPS})

# Symmetric transfer between routines (await_suspend returning a handle) compiles to a
# guaranteed tail call; wasm has one only with the tail-call feature.
add_compile_options(-mtail-call)
add_link_options(-mtail-call)
# 128-bit SIMD: the sphere shading and the blends have SSE2 forms, which the toolchain maps
# onto wasm SIMD (every browser that runs tail calls runs it too).
option(ORBVANE_WEB_SIMD "Compile with wasm SIMD" ON)
if(ORBVANE_WEB_SIMD)
  add_compile_options(-msimd128 -msse2)
  add_link_options(-msimd128)
endif()
# The game catches exceptions (a corrupt save, a bad settings file); the toolchain's default
# turns every throw into an abort. Off only to measure what they cost. They are WebAssembly's
# own (every browser that runs tail calls has them): the JavaScript kind wraps every call
# that may throw in a trip through JavaScript, and makes the download larger.
option(ORBVANE_WEB_EXCEPTIONS "Compile with C++ exceptions" ON)
if(ORBVANE_WEB_EXCEPTIONS)
  add_compile_options(-fwasm-exceptions)
  add_link_options(-fwasm-exceptions)
endif()
# Code that runs at start-up or now and then (records, services, ads, the scene's building, the
# application) is compiled for size: the download is what a phone waits for, and the frame
# never runs it. (orbvane_folder and the analytics and app folders apply it.)
set(ORBVANE_WEB_COLD_DIRS services ads tools core scene)
# The toolchain's libc++ lacks std::bit_cast and floating-point charconv; the shared sources
# use the standard names, and this header supplies them.
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${PROJECT_SOURCE_DIR}/platform/web/compat/LibcxxCompat.h>")

# The web-built libraries. Their headers come before the toolchain's own include directories,
# which carry a different SDL.
# orbvane_web_library(<target> <archive> <include directories> <libraries it needs>)
function(orbvane_web_library name file includes links)
  add_library(${name} STATIC IMPORTED)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${deps}/lib/${file}
    INTERFACE_INCLUDE_DIRECTORIES "${includes}" INTERFACE_LINK_LIBRARIES "${links}")
endfunction()
orbvane_web_library(box2d::box2d libbox2d.a ${deps}/include "")
orbvane_web_library(SQLite::SQLite3 libsqlite3.a ${deps}/include "")
orbvane_web_library(SDL2::SDL2 libSDL2.a "${deps}/include/SDL2;${deps}/include" "")
orbvane_web_library(orbvane_web_freetype libfreetype.a "" "")
orbvane_web_library(SDL2_ttf::SDL2_ttf libSDL2_ttf.a ${deps}/include/SDL2 "orbvane_web_freetype;SDL2::SDL2")
orbvane_web_library(SDL2_image::SDL2_image libSDL2_image.a ${deps}/include/SDL2 SDL2::SDL2)
# The header-only libraries, installed beside them.
foreach(name nlohmann_json::nlohmann_json glm::glm cereal::cereal CLI11::CLI11)
  add_library(${name} INTERFACE IMPORTED)
  set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${deps}/include)
endforeach()
# A page has no threads of its own (the event log and the SDKs' callbacks run on the main
# thread) and no sockets (HTTP is the browser's fetch): nothing to link for either.
add_library(Threads::Threads INTERFACE IMPORTED)
