# The core's layers, one static library each. A layer's headers are reachable only through
# its own include root (build/include/LAYER/, links to the headers it owns), which it passes
# on to what links it: a source that includes a header of a layer above its own fails to
# compile, since no include root it sees holds that header.

# kite_layer_headers(TARGET SCOPE BASE FILES...): links each of FILES (paths relative to BASE,
# e.g. machine/machine.h) into TARGET's include root, added to TARGET with SCOPE.
function(kite_layer_headers target scope base)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  foreach(rel ${ARGN})
    get_filename_component(sub ${rel} DIRECTORY)
    file(MAKE_DIRECTORY ${root}/${sub})
    file(CREATE_LINK ${base}/${rel} ${root}/${rel} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# kite_layer(NAME FOLDERS folders... [FILES files...] [LINKS libraries...]): the library NAME
# from every .cpp and .h of FOLDERS (relative to src/) and of FILES (relative to src/),
# linking LINKS publicly. An INTERFACE library while the layer has no source file yet.
function(kite_layer name)
  cmake_parse_arguments(A "" "" "FOLDERS;FILES;LINKS" ${ARGN})
  set(sources)
  set(headers)
  foreach(folder ${A_FOLDERS})
    file(GLOB cpp CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
    file(GLOB h RELATIVE ${CMAKE_SOURCE_DIR}/src CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/src/${folder}/*.h)
    list(APPEND sources ${cpp})
    list(APPEND headers ${h})
  endforeach()
  foreach(file ${A_FILES})
    if(file MATCHES "\\.h$")
      list(APPEND headers ${file})
    else()
      list(APPEND sources ${CMAKE_SOURCE_DIR}/src/${file})
    endif()
  endforeach()
  file(REMOVE_RECURSE ${CMAKE_BINARY_DIR}/include/${name})
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${A_LINKS})
    kite_layer_headers(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${headers})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${A_LINKS})
    kite_layer_headers(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src ${headers})
  endif()
endfunction()
