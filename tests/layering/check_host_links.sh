#!/usr/bin/env bash
# check_host_links.sh HOST LAYER_ARCHIVE...: the host program links the component's interface and
# its host kit only. Its dynamic dependencies name none of the libraries behind the component's
# layers, and it defines no symbol that one of the layers' archives (the kit's aside) defines.
set -euo pipefail
host="$1"
shift
behind='libsodium|libPoco|liblog4cxx|libarchive|libminizip|libssl|libcrypto'
if ldd "$host" | grep -E "$behind"; then
  echo "the host program depends on a library behind the component's layers (above)"
  exit 1
fi
shared="$(comm -12 \
  <(nm --defined-only -g --format=posix "$@" | awk 'NF >= 2 && $2 ~ /^[TDBR]$/ { print $1 }' | sort -u) \
  <(nm --defined-only --format=posix "$host" | awk '{ print $1 }' | sort -u))"
if [ -n "$shared" ]; then
  echo "the host program holds symbols of the component's layers:"
  echo "$shared" | c++filt | head -n 40
  exit 1
fi
echo "the host program links the interface and the host kit only"
