# Installed layout: the program folder <prefix>/lib/clipvane/ holds the executable, the
# Languages folder and license.txt; <prefix>/bin/clipvane is a link to the executable (the
# program finds its folder through the link). Desktop entry, icons and metainfo go to share/.
set(CLIPVANE_PROGRAM_DIR lib/clipvane)

# license.txt lies beside the program in the build tree too.
configure_file(${CMAKE_SOURCE_DIR}/license.txt ${CMAKE_BINARY_DIR}/license.txt COPYONLY)
configure_file(${CMAKE_SOURCE_DIR}/resources/desktop/example.meridale.Clipvane.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/generated/example.meridale.Clipvane.metainfo.xml @ONLY)

install(TARGETS clipvane RUNTIME DESTINATION ${CLIPVANE_PROGRAM_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/license.txt DESTINATION ${CLIPVANE_PROGRAM_DIR})
install(CODE "
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  file(CREATE_LINK ../${CLIPVANE_PROGRAM_DIR}/clipvane
       \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/clipvane\" SYMBOLIC)
")
install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/example.meridale.Clipvane.desktop
        DESTINATION share/applications)
install(FILES ${CMAKE_BINARY_DIR}/generated/example.meridale.Clipvane.metainfo.xml
        DESTINATION share/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/clipvane.svg
        DESTINATION share/icons/hicolor/scalable/apps RENAME example.meridale.Clipvane.svg)
foreach(size 48 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/clipvane-${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME example.meridale.Clipvane.png)
endforeach()

# A Debian package: cpack -G DEB in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME clipvane)
set(CPACK_PACKAGE_VENDOR MERIDALE)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Browse folders of videos as a wall of thumbnails")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "MERIDALE <support@${CLIPVANE_MAKER_SITE}>")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), libqt6network6 (>= 6.4), libqt6concurrent6 (>= 6.4), libqt6dbus6 (>= 6.4), qt6-qpa-plugins (>= 6.4), ffmpeg")
include(CPack)
