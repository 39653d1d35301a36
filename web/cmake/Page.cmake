# Writes site/index.html from its template with the sizes the progress bar counts towards,
# then site/sw.js: named after a digest of the files it keeps, and holding each file's SHA-256,
# which the worker checks every copy against before it keeps it.
# cmake -DPAGE=... -DWORKER=... -DSITE=... -P Page.cmake
file(SIZE ${SITE}/dotgame.wasm WASM_BYTES)
file(SIZE ${SITE}/dotgame.data DATA_BYTES)
configure_file(${PAGE} ${SITE}/index.html @ONLY)
set(_digests "")
set(FILE_DIGESTS "")
foreach(_file index.html dotgame.js dotgame.wasm dotgame.data manifest.webmanifest icon.svg icon-192.png icon-512.png
              assets/on-demand.json)
  file(SHA256 ${SITE}/${_file} _sum)
  string(APPEND _digests ${_sum})
  string(APPEND FILE_DIGESTS "\n  '${_file}': '${_sum}',")
endforeach()
string(SHA256 _id "${_digests}")
string(SUBSTRING ${_id} 0 16 BUILD_ID)
configure_file(${WORKER} ${SITE}/sw.js @ONLY)
