# macOS: QivNimbra.bundle, a CFBundle (a MODULE with BUNDLE set), universal x86_64 + arm64 and
# loadable from macOS 10.13 (both set at the top of the root CMakeLists.txt, before project()),
# with an Info.plist configured from cmake/Info.plist.in and signed ad hoc after every link, which
# Apple-silicon Macs require of any code they load. Pass -DQIV_CODESIGN_IDENTITY="Developer ID
# Application: ..." to sign with a real identity instead, or an empty value to skip signing.
set(QIV_BUNDLE_EXECUTABLE QivNimbra)
set(QIV_BUNDLE_NAME "Qiv Nimbra")
set(QIV_BUNDLE_IDENTIFIER "com.qiv.nimbra" CACHE STRING "CFBundleIdentifier of the plugin bundle")
set(QIV_CODESIGN_IDENTITY "-" CACHE STRING "codesign identity for the bundle; - signs ad hoc, empty skips")

configure_file(${CMAKE_SOURCE_DIR}/cmake/Info.plist.in ${CMAKE_BINARY_DIR}/generated/Info.plist @ONLY)
set_target_properties(QivNimbra PROPERTIES
  BUNDLE TRUE
  BUNDLE_EXTENSION bundle
  OUTPUT_NAME ${QIV_BUNDLE_EXECUTABLE}
  MACOSX_BUNDLE_INFO_PLIST ${CMAKE_BINARY_DIR}/generated/Info.plist)

if(NOT QIV_CODESIGN_IDENTITY STREQUAL "")
  find_program(QIV_CODESIGN codesign REQUIRED)
  add_custom_command(TARGET QivNimbra POST_BUILD
    COMMAND ${QIV_CODESIGN} --force --sign "${QIV_CODESIGN_IDENTITY}" --timestamp=none
            "$<TARGET_BUNDLE_DIR:QivNimbra>"
    COMMENT "Signing QivNimbra.bundle (identity: ${QIV_CODESIGN_IDENTITY})"
    VERBATIM)
endif()
