# Install layout, desktop integration, the Debian package and the README's pictures.
# Included at the end of the root CMakeLists.txt, once the targets dotengine, dotgame_lib and
# dotgame and the variables DOTGAME_ASSET_ROOT and DOTGAME_GENERATE_ASSETS exist.
#
# Layout under the prefix (the host looks for ../lib/libdotgame.so and ../share/dotgame beside
# its own directory, so an installed game needs no options):
#   bin/dotgame  lib/libdotgame.so  lib/libdotengine.so  share/dotgame/<asset tree>
#   share/applications/dotgame.desktop  share/icons/hicolor/<size>/apps/dotgame.{png,svg}
#   share/metainfo/org.dotgame.dotgame.metainfo.xml
# Fixed directory names rather than GNUInstallDirs: a multiarch lib/ would break the host's
# ../lib lookup.

set(DOTGAME_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

# The installed files find each other by relative paths, wherever the prefix is.
set_target_properties(dotgame PROPERTIES INSTALL_RPATH "$ORIGIN/../lib")
set_target_properties(dotgame_lib PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS dotgame RUNTIME DESTINATION bin)
install(TARGETS dotgame_lib dotengine LIBRARY DESTINATION lib)
install(DIRECTORY ${DOTGAME_ASSET_ROOT}/ DESTINATION share/dotgame)
install(FILES ${DOTGAME_PACKAGING_DIR}/dotgame.desktop DESTINATION share/applications)
install(FILES ${DOTGAME_PACKAGING_DIR}/org.dotgame.dotgame.metainfo.xml DESTINATION share/metainfo)
install(FILES ${DOTGAME_PACKAGING_DIR}/dotgame.svg DESTINATION share/icons/hicolor/scalable/apps)

# The fixed-size icons are rendered from the one SVG at build time, never checked in.
find_program(DOTGAME_RSVG_CONVERT rsvg-convert)
if(NOT DOTGAME_RSVG_CONVERT)
  message(WARNING "rsvg-convert not found (Debian package librsvg2-bin): no PNG icons, no readme-pictures")
else()
  set(_icon_outputs)
  foreach(size 16 32 48 64 128 256 512)
    set(_icon ${CMAKE_BINARY_DIR}/icons/${size}x${size}/apps/dotgame.png)
    add_custom_command(
      OUTPUT ${_icon}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}/apps
      COMMAND ${DOTGAME_RSVG_CONVERT} --width ${size} --height ${size} --keep-aspect-ratio
              --output ${_icon} ${DOTGAME_PACKAGING_DIR}/dotgame.svg
      DEPENDS ${DOTGAME_PACKAGING_DIR}/dotgame.svg
      COMMENT "Rendering the ${size}x${size} icon"
      VERBATIM)
    list(APPEND _icon_outputs ${_icon})
  endforeach()
  add_custom_target(dotgame-icons ALL DEPENDS ${_icon_outputs})
  install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/ DESTINATION share/icons/hicolor)
endif()

# The README's pictures: the headless demo's screenshots and the architecture picture, into
# ${CMAKE_BINARY_DIR}/readme. On request only, since it plays the game.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND AND DOTGAME_RSVG_CONVERT)
  set(_readme_dir ${CMAKE_BINARY_DIR}/readme)
  add_custom_target(readme-pictures
    COMMAND ${Python3_EXECUTABLE} ${DOTGAME_PACKAGING_DIR}/demo.py --game $<TARGET_FILE:dotgame>
            --assets ${DOTGAME_ASSET_ROOT} --out ${_readme_dir}
    COMMAND ${DOTGAME_RSVG_CONVERT} --width 1200 --keep-aspect-ratio
            --output ${_readme_dir}/architecture.png ${DOTGAME_PACKAGING_DIR}/architecture.svg
    COMMENT "Playing the headless demo for the README's pictures in ${_readme_dir}"
    USES_TERMINAL VERBATIM)
  add_dependencies(readme-pictures dotgame dotgame_lib)
  if(DOTGAME_GENERATE_ASSETS AND TARGET assets)
    add_dependencies(readme-pictures assets)
  endif()
endif()

# The Debian package: `cpack -G DEB` in the build tree. Its dependencies are the Debian packages
# of the libraries the binaries link, as dpkg-shlibdeps finds them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dotgame)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "A child traces numbered dots in order with a finger over a themed background; each reached dot clicks and turns purple, a thick pink line follows the finger, and when the outline is closed the finished colour picture fades in and its name is spoken. 134 pictures, English and Russian voices.")
set(CPACK_PACKAGE_CONTACT "dotgame developers <dotgame@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The system-font labels need a font with Cyrillic; the more-games page opens in the browser.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, xdg-utils")
include(CPack)
