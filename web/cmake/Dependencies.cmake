# The libraries of the web build, from the prefix that web/deps/build.sh fills, gathered into
# the same target the native build gets from pkg-config, so the engine links them unchanged.
set(DOTGAME_WEB_PREFIX "" CACHE PATH "The prefix of web/deps/build.sh (its last line of output)")
if(NOT DOTGAME_WEB_PREFIX OR NOT EXISTS ${DOTGAME_WEB_PREFIX}/.complete)
  message(FATAL_ERROR "DOTGAME_WEB_PREFIX must name a prefix built by web/deps/build.sh")
endif()
set(_prefix ${DOTGAME_WEB_PREFIX})
# One static module: nothing is loaded at run time.
set(CMAKE_POSITION_INDEPENDENT_CODE OFF)
add_library(PkgConfig::DEPS INTERFACE IMPORTED)
target_include_directories(PkgConfig::DEPS SYSTEM INTERFACE
  ${_prefix}/include ${_prefix}/include/SDL2 ${_prefix}/include/freetype2)
# Order matters for static archives: each before the libraries it needs.
target_link_libraries(PkgConfig::DEPS INTERFACE
  ${_prefix}/lib/libSDL2_ttf.a ${_prefix}/lib/libfreetype.a ${_prefix}/lib/libSDL2_mixer.a
  ${_prefix}/lib/libSDL2.a ${_prefix}/lib/libpng16.a ${_prefix}/lib/libjpeg.a ${_prefix}/lib/libz.a
  ${_prefix}/lib/libsqlite3.a)

# Header-only and JNI headers come from the build machine, outside the prefix. RapidJSON is
# reached through a directory of its own: the machine's /usr/include must not shadow the
# WebAssembly C library's headers.
find_path(_rapidjson_dir rapidjson/document.h PATHS /usr/include /usr/local/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(RapidJSON_INCLUDE_DIRS ${CMAKE_BINARY_DIR}/host-include)
file(MAKE_DIRECTORY ${RapidJSON_INCLUDE_DIRS})
file(CREATE_LINK ${_rapidjson_dir}/rapidjson ${RapidJSON_INCLUDE_DIRS}/rapidjson SYMBOLIC)
file(GLOB _jdk_includes /usr/lib/jvm/default-java/include /usr/lib/jvm/java-*-openjdk-*/include)
find_path(JNI_HEADER_DIR jni.h HINTS ${_jdk_includes} NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(JNI_HEADER_DIRS ${JNI_HEADER_DIR} ${JNI_HEADER_DIR}/linux)
# The page runs on the browser's main thread; std::mutex and friends need no library here.
add_library(Threads::Threads INTERFACE IMPORTED)
