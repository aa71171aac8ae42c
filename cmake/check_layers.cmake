# Fails when a source file includes a header of a layer above its own. Layers, lowest first:
#   platform/ < gl/ < ffgl/ < debris/ < framework/ < effects/ < host/ (the registration, on top).
# Debris sits beside the FFGL layer rather than on it: it may include only gl/ and platform/. The
# generated shader-text headers count as their folder's ("framework/shaders/ShaderTexts.h" is the
# framework's).
# Run as: cmake -DSOURCE_DIR=<repository> -P check_layers.cmake
set(layers platform gl ffgl debris framework effects host)

function(layer_of path out)
  if(path MATCHES "^platform/")
    set(${out} 0 PARENT_SCOPE)
  elseif(path MATCHES "^gl/")
    set(${out} 1 PARENT_SCOPE)
  elseif(path MATCHES "^ffgl/")
    set(${out} 2 PARENT_SCOPE)
  elseif(path MATCHES "^debris/")
    set(${out} 3 PARENT_SCOPE)
  elseif(path MATCHES "^framework/")
    set(${out} 4 PARENT_SCOPE)
  elseif(path MATCHES "^effects/")
    set(${out} 5 PARENT_SCOPE)
  elseif(path MATCHES "^host/")
    set(${out} 6 PARENT_SCOPE)
  else()
    set(${out} -1 PARENT_SCOPE)  # system, generated and third-party headers
  endif()
endfunction()

set(violations "")
foreach(layer ${layers})
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp)
  foreach(file ${files})
    layer_of("${file}" own)
    file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"]+\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" header "${line}")
      layer_of("${header}" target)
      if(target GREATER own)
        list(APPEND violations "${file} includes ${header}")
      elseif(own EQUAL 3 AND target EQUAL 2)
        list(APPEND violations "${file} includes ${header} (debris uses only gl and platform)")
      endif()
    endforeach()
  endforeach()
endforeach()

list(REMOVE_DUPLICATES violations)
if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Includes that point up a layer:\n  ${text}")
endif()
