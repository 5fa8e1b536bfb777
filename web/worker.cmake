# Writes the page's service worker from sw.js.in: the files it keeps, and a
# stamp made of their hash, so that a page whose files changed replaces the
# copy a browser keeps.
#   cmake -DDIR=<the page's folder> -DTEMPLATE=<sw.js.in> -DFILES=<a;b;...> -P worker.cmake
set(hashes "")
set(quoted "")
foreach(f IN LISTS FILES)
  file(SHA256 "${DIR}/${f}" h)
  string(APPEND hashes "${h}")
  list(APPEND quoted "'${f}'")
endforeach()
string(SHA256 stamp "${hashes}")
string(SUBSTRING "${stamp}" 0 16 STAMP)
list(JOIN quoted ", " FILES)
configure_file("${TEMPLATE}" "${DIR}/sw.js" @ONLY)
