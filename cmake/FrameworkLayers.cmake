# The framework's folders in layer order, lowest first. A folder may include and link only folders of
# its own layer or lower; the interfaces folder holds the shared interface headers that the layers above
# implement and call.
set(MIROVO_FRAMEWORK_LAYERS
  runtime interfaces colorconvert codecs net audio engine sources formats clientkit site video renderers
  pipeline startup thumbnail wrapper)

# mirovo_framework_layer(<out-var> <path>)
#   The layer index of a path under framework/ (its first folder), or -1 outside the framework.
function(mirovo_framework_layer out path)
  set(${out} -1 PARENT_SCOPE)
  if(path MATCHES "^framework/([^/]+)/")
    list(FIND MIROVO_FRAMEWORK_LAYERS "${CMAKE_MATCH_1}" index)
    if(index LESS 0)
      message(FATAL_ERROR "framework/${CMAKE_MATCH_1} has no place in the framework's layers (cmake/FrameworkLayers.cmake)")
    endif()
    set(${out} ${index} PARENT_SCOPE)
  endif()
endfunction()

# The test that fails when a framework folder includes a header of a higher folder.
function(mirovo_add_framework_include_check)
  add_test(NAME framework.layers
           COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/check_framework_includes.cmake)
endfunction()
