# Install: `cmake --install <build>` copies the plugin into a folder FFGL hosts can be pointed at.
# The default prefix is that folder:
#   Windows  %USERPROFILE%\Documents\FFGL
#   macOS    ~/Library/Graphics/FreeFrame Plug-Ins
#   Linux    ~/.local/lib/ffgl
#   cross builds (the Windows DLL from Linux): <build>/install
# Override it at configure time (-DCMAKE_INSTALL_PREFIX=...) or install time (--prefix ...).
#
# Package: the target qiv_package (`make package` / `make windows`) writes
# <build>/QivNimbra-<version>-<platform>.zip holding a folder of the same name with the plugin and a
# short README.txt.
if(CMAKE_CROSSCOMPILING)
  set(QIV_DEFAULT_PLUGIN_FOLDER "${CMAKE_BINARY_DIR}/install")
elseif(WIN32)
  file(TO_CMAKE_PATH "$ENV{USERPROFILE}/Documents/FFGL" QIV_DEFAULT_PLUGIN_FOLDER)
elseif(APPLE)
  set(QIV_DEFAULT_PLUGIN_FOLDER "$ENV{HOME}/Library/Graphics/FreeFrame Plug-Ins")
else()
  set(QIV_DEFAULT_PLUGIN_FOLDER "$ENV{HOME}/.local/lib/ffgl")
endif()
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX "${QIV_DEFAULT_PLUGIN_FOLDER}" CACHE PATH "Folder the plugin is installed into" FORCE)
endif()
# A MODULE (and a macOS CFBundle module) installs as a LIBRARY.
install(TARGETS QivNimbra LIBRARY DESTINATION .)

# Package name: QivNimbra-<version>-<platform>.
if(APPLE)
  list(LENGTH CMAKE_OSX_ARCHITECTURES QIV_ARCH_COUNT)
  if(QIV_ARCH_COUNT GREATER 1)
    set(QIV_PACKAGE_PLATFORM macos-universal)
  else()
    set(QIV_PACKAGE_PLATFORM macos-${CMAKE_OSX_ARCHITECTURES})
  endif()
  set(QIV_PACKAGE_PLUGIN QivNimbra.bundle)
  set(QIV_PACKAGE_FOLDER_HINT "~/Library/Graphics/FreeFrame Plug-Ins, or the folder set in your host's preferences")
else()
  string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" QIV_ARCH)
  if(QIV_ARCH STREQUAL "amd64" OR QIV_ARCH STREQUAL "x64")
    set(QIV_ARCH x86_64)
  endif()
  if(WIN32)
    set(QIV_PACKAGE_PLATFORM windows-${QIV_ARCH})
    set(QIV_PACKAGE_PLUGIN QivNimbra.dll)
    set(QIV_PACKAGE_FOLDER_HINT "Documents\\FFGL in your user folder, or the folder set in your host's preferences")
  else()
    string(TOLOWER "${CMAKE_SYSTEM_NAME}" QIV_SYSTEM)
    set(QIV_PACKAGE_PLATFORM ${QIV_SYSTEM}-${QIV_ARCH})
    set(QIV_PACKAGE_PLUGIN QivNimbra.so)
    set(QIV_PACKAGE_FOLDER_HINT "~/.local/lib/ffgl, or the folder your host is given")
  endif()
endif()
set(QIV_PACKAGE_NAME QivNimbra-${PROJECT_VERSION}-${QIV_PACKAGE_PLATFORM})
set(QIV_PACKAGE_ZIP ${CMAKE_BINARY_DIR}/${QIV_PACKAGE_NAME}.zip)
file(WRITE ${CMAKE_BINARY_DIR}/generated/package-file.txt "${QIV_PACKAGE_ZIP}\n")  # for scripts
configure_file(${CMAKE_SOURCE_DIR}/cmake/PackageReadme.txt.in ${CMAKE_BINARY_DIR}/generated/README.txt @ONLY)

set(QIV_PACKAGE_STAGE ${CMAKE_BINARY_DIR}/package-stage)
if(APPLE)
  set(QIV_COPY_PLUGIN ${CMAKE_COMMAND} -E copy_directory "$<TARGET_BUNDLE_DIR:QivNimbra>"
                      ${QIV_PACKAGE_STAGE}/${QIV_PACKAGE_NAME}/${QIV_PACKAGE_PLUGIN})
else()
  set(QIV_COPY_PLUGIN ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:QivNimbra>" ${QIV_PACKAGE_STAGE}/${QIV_PACKAGE_NAME}/)
endif()
add_custom_target(qiv_package
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${QIV_PACKAGE_STAGE} ${QIV_PACKAGE_ZIP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QIV_PACKAGE_STAGE}/${QIV_PACKAGE_NAME}
  COMMAND ${QIV_COPY_PLUGIN}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/generated/README.txt ${QIV_PACKAGE_STAGE}/${QIV_PACKAGE_NAME}/
  COMMAND ${CMAKE_COMMAND} -E chdir ${QIV_PACKAGE_STAGE}
          ${CMAKE_COMMAND} -E tar cf ${QIV_PACKAGE_ZIP} --format=zip ${QIV_PACKAGE_NAME}
  COMMAND ${CMAKE_COMMAND} -E echo "Package: ${QIV_PACKAGE_ZIP}"
  DEPENDS QivNimbra
  BYPRODUCTS ${QIV_PACKAGE_ZIP}
  COMMENT "Packaging ${QIV_PACKAGE_NAME}.zip"
  VERBATIM)
