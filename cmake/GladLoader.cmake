# The OpenGL loader: glad 2 generates it into the build tree at build time, for the OpenGL 4.1 core
# profile and no extensions, from the Khronos registry that ships with glad (--reproducible: nothing
# is fetched). Defines the static library qiv_glad: <glad/gl.h> and the function pointers it
# declares. It only stores pointers; who fills them, and from where, is the user's business
# (gladLoadGL with a platform look-up function).
find_program(QIV_GLAD_EXECUTABLE glad
  DOC "glad 2 generator (Debian: python3-glad; elsewhere: pip install glad2)")
if(NOT QIV_GLAD_EXECUTABLE)
  message(FATAL_ERROR "The glad 2 generator was not found: install python3-glad (Debian) or "
                      "`pip install glad2`, or pass -DQIV_GLAD_EXECUTABLE=/path/to/glad")
endif()

set(QIV_GLAD_DIR ${CMAKE_BINARY_DIR}/glad)
set(QIV_GLAD_OUTPUTS
  ${QIV_GLAD_DIR}/include/glad/gl.h
  ${QIV_GLAD_DIR}/include/KHR/khrplatform.h
  ${QIV_GLAD_DIR}/src/gl.c)
add_custom_command(
  OUTPUT ${QIV_GLAD_OUTPUTS}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${QIV_GLAD_DIR}
  COMMAND ${QIV_GLAD_EXECUTABLE} --quiet --reproducible --api gl:core=4.1 --extensions=
          --out-path ${QIV_GLAD_DIR} c
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/GladLoader.cmake
  COMMENT "Generating the OpenGL 4.1 core loader with glad"
  VERBATIM)

add_library(qiv_glad STATIC ${QIV_GLAD_OUTPUTS})
# Generated code: built as it comes, without this project's warning flags.
set_source_files_properties(${QIV_GLAD_DIR}/src/gl.c PROPERTIES COMPILE_OPTIONS "-w")
target_include_directories(qiv_glad SYSTEM PUBLIC ${QIV_GLAD_DIR}/include)
