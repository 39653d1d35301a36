# Install layout, desktop integration, the Debian package and the README's pictures.
# Included at the end of the root CMakeLists.txt, once the targets dotengine, dotgame_lib and
# dotgame and the variables DOTGAME_ASSET_ROOT and DOTGAME_GENERATE_ASSETS exist.
#
# Layout under the prefix (the host finds its libraries through its run path and its assets in
# ../share/dotgame beside its own directory, so an installed game needs no options):
#   games/dotgame  lib/<multiarch>/dotgame/libdotgame.so, libdotengine.so  share/dotgame/<assets>
#   share/doc/dotgame/{copyright,CREDITS.md,changelog.gz}
#   share/applications/dotgame.desktop  share/icons/hicolor/<size>/apps/dotgame.{png,svg}
#   share/metainfo/org.dotgame.dotgame.metainfo.xml
# The two libraries are the game's own, with no stable interface: they live in a private
# directory that only the executable's run path names, so nothing registers them with ldconfig.

set(DOTGAME_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

set(DOTGAME_INSTALL_BINDIR games CACHE STRING
    "Where the executable goes under the prefix: games (the Debian place for a game) or bin")
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(_libdir lib/${CMAKE_LIBRARY_ARCHITECTURE}/dotgame)
else()
  set(_libdir lib/dotgame)
endif()
set(DOTGAME_INSTALL_LIBDIR ${_libdir} CACHE STRING "The private directory of the game's libraries under the prefix")
set(DOTGAME_MAINTAINER "dotgame developers <dotgame@example.org>" CACHE STRING
    "The Debian package's maintainer, name and address: a publisher sets their own")

# The installed files find each other by relative paths, wherever the prefix is.
file(RELATIVE_PATH _bin_to_lib /${DOTGAME_INSTALL_BINDIR} /${DOTGAME_INSTALL_LIBDIR})
set_target_properties(dotgame PROPERTIES INSTALL_RPATH "$ORIGIN/${_bin_to_lib}")
set_target_properties(dotgame_lib PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS dotgame RUNTIME DESTINATION ${DOTGAME_INSTALL_BINDIR})
install(TARGETS dotgame_lib dotengine LIBRARY DESTINATION ${DOTGAME_INSTALL_LIBDIR})
# Only what the game reads: the sound generator's manifest of input hashes stays in the build.
install(DIRECTORY ${DOTGAME_ASSET_ROOT}/ DESTINATION share/dotgame PATTERN .manifest.json EXCLUDE)

# Licences and credits. The copyright file (Debian's machine-readable format) names each
# installed picture under the licence of the set it was drawn from, as the catalogue says.
find_package(Python3 COMPONENTS Interpreter QUIET)
set(_doc_dir ${CMAKE_BINARY_DIR}/doc)
if(Python3_Interpreter_FOUND)
  add_custom_command(
    OUTPUT ${_doc_dir}/copyright
    COMMAND ${Python3_EXECUTABLE} ${DOTGAME_PACKAGING_DIR}/copyright.py --source ${CMAKE_SOURCE_DIR}
            --template ${DOTGAME_PACKAGING_DIR}/copyright.in --maintainer ${DOTGAME_MAINTAINER}
            --out ${_doc_dir}/copyright
    DEPENDS ${DOTGAME_PACKAGING_DIR}/copyright.py ${DOTGAME_PACKAGING_DIR}/copyright.in
            ${CMAKE_SOURCE_DIR}/assets/catalogue.tsv ${CMAKE_SOURCE_DIR}/assets/pictures/art-sources.tsv
            ${CMAKE_SOURCE_DIR}/tools/art/package.json
    COMMENT "Writing the copyright file"
    VERBATIM)
  add_custom_target(dotgame-copyright ALL DEPENDS ${_doc_dir}/copyright)
  install(FILES ${_doc_dir}/copyright DESTINATION share/doc/dotgame)
endif()
# Debian wants the changelog of a native package compressed, reproducibly (no name, no date).
configure_file(${DOTGAME_PACKAGING_DIR}/changelog.in ${_doc_dir}/changelog @ONLY)
find_program(DOTGAME_GZIP gzip)
if(DOTGAME_GZIP)
  add_custom_command(
    OUTPUT ${_doc_dir}/changelog.gz
    COMMAND ${DOTGAME_GZIP} -9 -n -c ${_doc_dir}/changelog > ${_doc_dir}/changelog.gz
    DEPENDS ${_doc_dir}/changelog
    VERBATIM)
  add_custom_target(dotgame-changelog ALL DEPENDS ${_doc_dir}/changelog.gz)
  install(FILES ${_doc_dir}/changelog.gz DESTINATION share/doc/dotgame)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/assets/CREDITS.md DESTINATION share/doc/dotgame)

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

# The pictures of the README and docs/architecture.md: the headless demo's screenshots and the
# architecture picture, into ${CMAKE_BINARY_DIR}/readme. On request only, since it plays the game;
# made again only when the game, its assets or the demo changed, so a second request does no work.
if(Python3_Interpreter_FOUND AND DOTGAME_RSVG_CONVERT)
  set(_readme_dir ${CMAKE_BINARY_DIR}/readme)
  set(_readme_inputs dotgame dotgame_lib dotengine ${DOTGAME_PACKAGING_DIR}/demo.py)
  if(DOTGAME_GENERATE_ASSETS AND TARGET assets)
    # The stamps the asset and sound rules touch when they have changed the tree.
    list(APPEND _readme_inputs assets ${CMAKE_BINARY_DIR}/asset-stamps/all.stamp)
    if(TARGET sounds)
      list(APPEND _readme_inputs ${CMAKE_BINARY_DIR}/tools/sound/sounds.stamp)
    endif()
  endif()
  add_custom_command(
    OUTPUT ${_readme_dir}/ready.png ${_readme_dir}/play-screen.png ${_readme_dir}/finished-picture.png
    COMMAND ${Python3_EXECUTABLE} ${DOTGAME_PACKAGING_DIR}/demo.py --game $<TARGET_FILE:dotgame>
            --assets ${DOTGAME_ASSET_ROOT} --out ${_readme_dir}
    DEPENDS ${_readme_inputs}
    COMMENT "Playing the headless demo for the README's pictures in ${_readme_dir}"
    USES_TERMINAL VERBATIM)
  add_custom_command(
    OUTPUT ${_readme_dir}/architecture.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_readme_dir}
    COMMAND ${DOTGAME_RSVG_CONVERT} --width 1200 --keep-aspect-ratio
            --output ${_readme_dir}/architecture.png ${DOTGAME_PACKAGING_DIR}/architecture.svg
    DEPENDS ${DOTGAME_PACKAGING_DIR}/architecture.svg
    COMMENT "Rendering the architecture picture"
    VERBATIM)
  add_custom_target(readme-pictures DEPENDS ${_readme_dir}/ready.png ${_readme_dir}/play-screen.png
                    ${_readme_dir}/finished-picture.png ${_readme_dir}/architecture.png)
endif()

# The Debian package: `cpack -G DEB` in the build tree. Its dependencies are the Debian packages
# of the libraries the binaries link, as dpkg-shlibdeps finds them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dotgame)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "dot-to-dot drawing game for small children")
set(CPACK_PACKAGE_DESCRIPTION "A child traces numbered dots in order with a finger over a themed
background; each reached dot clicks and turns purple, a thick pink line follows
the finger, and when the outline is closed the finished colour picture fades in
and its name is spoken. 134 pictures, English and Russian voices.")
set(CPACK_PACKAGE_CONTACT "${DOTGAME_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DOTGAME_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps must find the private libraries to resolve the executable's needs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
# The system-font labels need a font with Cyrillic; the more-games page opens in the browser.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, xdg-utils")
include(CPack)
