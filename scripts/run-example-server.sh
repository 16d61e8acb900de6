#!/usr/bin/env bash
# The same update as run-example.sh, from an nginx update server on loopback: the server tree that
# ondravel-publish made from the sample depot at build time (build/examples/server), served by
# nginx on a free port of 127.0.0.1 from a temporary prefix, stopped at the end.
# The sample server sends packages slowly (256 bytes/s): press Ctrl-C during the download, then run the
# script again; the host resumes at the part where it stopped (the last lines show the requests).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$root/build" -j "$(nproc)" --target ondravel-host ondravel example_depot
server="$root/build/examples/server"
host="$root/build/examples/server-host"
ondravel="$root/build/ondravel"
target="${1:-2.0}"

prefix="$(mktemp -d /tmp/ondravel-nginx-XXXXXX)"
stop_nginx() {
  if [ -s "$prefix/nginx.pid" ]; then
    local pid
    pid="$(cat "$prefix/nginx.pid")"
    kill "$pid" 2> /dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
  fi
  rm -rf "$prefix"
}
trap stop_nginx EXIT

port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
# The standalone configuration the publisher writes, on the free port. Started by root, nginx runs
# its workers as the owner of the server folder, or as nobody when root owns it, never as root: they
# pass through the prefix to their temporary folders.
chmod 711 "$prefix"
PYTHONPATH="$root/tools/publisher" python3 -B -m ondravel_publish.standalone "$server" "127.0.0.1:$port" \
  > "$prefix/nginx.conf"
/usr/sbin/nginx -p "$prefix/" -e "$prefix/error.log" -c "$prefix/nginx.conf"
for _ in $(seq 100); do (exec 3<> "/dev/tcp/127.0.0.1/$port") 2> /dev/null && break; sleep 0.1; done
echo "nginx serves $server on 127.0.0.1:$port"

# An interrupted download is resumed; otherwise the host starts again from the baseline 1.0.
mkdir -p "$host"
if ! grep -qE '^FERMETURE=(PARTIELLE|REPRISE_POSSIBLE|REPRISE_IMPOSSIBLE)' "$host/work/Kestrand.dat" 2> /dev/null; then
  rm -rf "$host/work" "$host/target"
fi
cat > "$host/Ondravel.ini" << INI
; The sample host against the sample server (written by scripts/run-example-server.sh).
[Config]
EXTRACT=./work
CIBLE=./target
FLAG_FILE=./work/MajDist.tmp
EXTRACT_MODE=zip
LOCAL_DIR=INTERNET

[Communication]
URL_LANCEMENT=http://127.0.0.1:$port/updates
NOM_NOTES=sample
MOT_DE_PASSE_NOTES=sample-secret
NOM_APPLICATION=SampleApp
LANGUE=EN
NUMERO_VERSION=1.0
PING_HOST=127.0.0.1:9

[Security]
PUBLIC_KEY_FILE=$root/build/examples/key/minisign.pub

[Test]
RECV_TIMEOUT_MS=5000
RECV_TIMEOUT_DEFAULT_MS=3000
INI

echo
echo "== ondravel versions"
"$ondravel" --ini "$host/Ondravel.ini" versions
echo
echo "== ondravel update --to $target"
status=0
"$ondravel" --ini "$host/Ondravel.ini" update --to "$target" || status=$?
if [ "$status" -eq 0 ]; then
  echo
  echo "== staged tree ($host/target)"
  (cd "$host/target" && find . -type f -printf '%M  %8s  %P\n' | sort -k3)
  echo
  echo "== flag file ($host/work/MajDist.tmp)"
  cat "$host/work/MajDist.tmp"
fi
echo
echo "== requests nginx served"
awk '{ print $9, $7 }' "$prefix/access.log"
exit "$status"
