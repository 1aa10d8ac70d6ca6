# A library's public include directory holds its own folder's headers and nothing else: links
# to them under <build>/include/<target>/<folder>/, refreshed at each configure. A target then
# sees the headers of the libraries it links, not the whole checkout, so an include of a folder
# it does not link fails to compile (the layers test also names it). Sources stay private.
function(orbvane_public_headers target folder)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.h)
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${folder})
  foreach(header IN LISTS headers)
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${header} ${root}/${folder}/${name} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
