# Writes site/index.html from its template with the sizes the progress bar counts towards,
# then site/sw.js, named after a digest of the files it keeps.
# cmake -DPAGE=... -DWORKER=... -DSITE=... -P Page.cmake
file(SIZE ${SITE}/dotgame.wasm WASM_BYTES)
file(SIZE ${SITE}/dotgame.data DATA_BYTES)
configure_file(${PAGE} ${SITE}/index.html @ONLY)
set(_digests "")
foreach(_file index.html dotgame.js dotgame.wasm dotgame.data manifest.webmanifest)
  file(SHA256 ${SITE}/${_file} _sum)
  string(APPEND _digests ${_sum})
endforeach()
string(SHA256 _id "${_digests}")
string(SUBSTRING ${_id} 0 16 BUILD_ID)
configure_file(${WORKER} ${SITE}/sw.js @ONLY)
