# Applied to every target of ours, never to third-party code.
function(orbvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wnon-virtual-dtor)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wshadow=local)
  endif()
  if(ORBVANE_SANITIZE)
    # GCC's flow analysis reports false maybe-uninitialized warnings in sanitized std code.
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
  endif()
  if(ORBVANE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
