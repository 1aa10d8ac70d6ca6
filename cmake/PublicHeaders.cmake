# A library's public include directory holds its own folder's headers and nothing else: links
# to them under <build>/include/<target>/<folder>/, refreshed at each configure. A target then
# sees the headers of the libraries it links, not the whole checkout, so an include of a folder
# it does not link fails to compile (the layers test also names it). Sources stay private.
function(orbvane_public_headers target folder)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  # A folder with module subfolders (the engine's) brings their headers along, in their places.
  if(ARGN STREQUAL "RECURSE")
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.h)
  else()
    file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.h)
  endif()
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${folder})
  foreach(header IN LISTS headers)
    file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR}/${folder} ${header})
    get_filename_component(dir ${root}/${folder}/${name} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    file(CREATE_LINK ${header} ${root}/${folder}/${name} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
