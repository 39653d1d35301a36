# Writes site/sw.js from the page's template, named after a digest of the files it keeps.
# cmake -DTEMPLATE=... -DSITE=... -P ServiceWorker.cmake
set(_digests "")
foreach(_file index.html dotgame.js dotgame.wasm dotgame.data manifest.webmanifest)
  file(SHA256 ${SITE}/${_file} _sum)
  string(APPEND _digests ${_sum})
endforeach()
string(SHA256 _id "${_digests}")
string(SUBSTRING ${_id} 0 16 BUILD_ID)
configure_file(${TEMPLATE} ${SITE}/sw.js @ONLY)
