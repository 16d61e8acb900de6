#!/usr/bin/env bash
# Benchmarks of the component against the command-line tools a user would script instead, each row
# side by side with its peer in one run (the two interleaved, run after run), with the working
# directories on tmpfs (/dev/shm) and on disk (below build-bench), both sides pinned to two cores
# (taskset -c 0,1; nginx is not pinned). Prints Markdown tables: medians, ratios (ours over the
# peer's time) and the peak memory of each side.
#   BENCH_REPS   interleaved runs per row, the median is kept (default 3)
#   BENCH_RAR_N  RAR extractions per run (default 500), BENCH_RAR_REPS runs of them (default 5)
# Test data (packages, parts, the 1 GiB files) is made once and kept in build-bench/data.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-bench"
data="$build/data"
www="$data/www"
reps="${BENCH_REPS:-3}"
rar_n="${BENCH_RAR_N:-500}"
rar_reps="${BENCH_RAR_REPS:-5}"
package_mib=(16 1024)
parts=8
pin=(taskset -c 0,1)

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DONDRAVEL_BUILD_BENCHMARKS=ON -DONDRAVEL_BUILD_TESTS=OFF > /dev/null
cmake --build "$build" -j "${BENCH_JOBS:-3}" --target ondravel-bench ondravel-host > /dev/null
driver="$build/ondravel-bench"
host="$build/ondravel"

tmpfs_base="$(mktemp -d /dev/shm/ondravel-bench-XXXXXX)"
disk_base="$(mktemp -d "$build/work-XXXXXX")"
nginx_pid=""
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2> /dev/null && wait "$nginx_pid" 2> /dev/null
  rm -rf "$tmpfs_base" "$disk_base"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
now_ns() { date +%s%N; }
seconds_since() { awk -v a="$1" -v b="$(now_ns)" 'BEGIN { printf "%.6f", (b - a) / 1e9 }'; }
fastest() { printf '%s\n' "$@" | sort -g | head -1; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
largest() { printf '%s\n' "$@" | sort -g | tail -1; }
field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }

# ---------------------------------------------------------------------------------------------
# Test data: mixed content (three quarters random bytes, one quarter text), zipped, in 8 parts.

make_content() {  # directory size_mib
  mkdir -p "$1"
  local files=$(( $2 / 4 )) i
  for ((i = 0; i < files; i++)); do
    if (( i % 4 == 3 )); then head -c $((3 << 20)) /dev/urandom | base64 > "$1/text$i.txt"
    else head -c $((4 << 20)) /dev/urandom > "$1/data$i.bin"; fi
  done
}

# The agents' answers of a depot offering 2.0 to a host at 1.0, its parts the files of pkg/.
write_agents() {  # base
  local base="$1" i
  mkdir -p "$base/DetermineVersion.answers" "$base/URLVersion.answers"
  printf '1\n~2.0\nBenchmark package\n' > "$base/DetermineVersion.answers/1.0"
  printf '0\n' > "$base/DetermineVersion.answers/2.0"
  { echo "depot/2.0"; for i in "$base"/pkg/part*; do echo "pkg/${i##*/}"; done; } > "$base/URLVersion.answers/2.0"
  echo OK > "$base/ConfirmeTelechargement"
  echo Bienvenue > "$base/Bienvenue"
}

# The content zipped (u<size>/) and, for 1 GiB, in 7z as well (z<size>/), each in 8 parts.
publish_package() {  # size_mib
  local size=$1 dir="$data/pkg$1"
  [ -f "$dir/done" ] && return
  echo "preparing the $size MiB package" >&2
  rm -rf "$dir" "$www/u$size" "$www/z$size" && mkdir -p "$dir" "$www/u$size/pkg"
  make_content "$dir/content/app" "$size"
  (cd "$dir/content" && zip -q -r -1 -X "$dir/package.zip" app)
  (cd "$www/u$size/pkg" && split -d -a 1 -n "$parts" "$dir/package.zip" part)
  write_agents "$www/u$size"
  if [ "$size" = 1024 ]; then
    (cd "$dir/content" && 7z a -bd -bso0 -mx=1 "$dir/package.7z" app)
    mkdir -p "$www/z$size/pkg"
    (cd "$www/z$size/pkg" && split -d -a 1 -n "$parts" "$dir/package.7z" part)
    write_agents "$www/z$size"
  fi
  rm -rf "$dir/content"
  touch "$dir/done"
}

# A file as a package in parts, for a run without unpacking (EXTRACT_MODE none), served as NAME/.
publish_parts() {  # name file split-option...
  local base="$www/$1" file="$2"
  shift 2
  [ -f "$base/done" ] && return
  rm -rf "$base" && mkdir -p "$base/pkg"
  (cd "$base/pkg" && split -d -a 4 "$@" "$file" part)
  write_agents "$base"
  touch "$base/done"
}

# A depot of 100 small versions (1.0 to 1.99) published by ondravel-publish with its signed release
# index, served as idx/; noidx/ is the same tree without the index.
publish_index_depot() {
  local dir="$data/index" i
  [ -f "$dir/done" ] && return
  echo "publishing the depot of 100 versions" >&2
  rm -rf "$dir" "$www/idx" "$www/noidx" && mkdir -p "$dir/depot"
  for ((i = 0; i < 100; i++)); do
    mkdir -p "$dir/depot/1.$i/files/app"
    head -c 3072 /dev/urandom | base64 > "$dir/depot/1.$i/files/app/data.txt"
    echo "Version 1.$i" > "$dir/depot/1.$i/description.txt"
    echo "1.$i" >> "$dir/depot/versions.txt"
  done
  "$root/tools/ondravel-publish" "$dir/depot" --server "$dir/server" --local "$dir/local" --application App \
    --sign-key "$data/key/minisign.key" < /dev/null > /dev/null
  cp -rL "$dir/server/html/updates" "$www/idx"
  cp -rL "$dir/server/html/updates" "$www/noidx"
  rm "$www/noidx/IndexVersion"
  touch "$dir/done"
}

mkdir -p "$www/files"
[ -f "$www/files/file64k1000.bin" ] || head -c $((1000 << 16)) /dev/urandom > "$www/files/file64k1000.bin"
mkdir -p "$data/key"
[ -f "$data/key/minisign.key" ] || minisign -G -W -p "$data/key/minisign.pub" -s "$data/key/minisign.key" > /dev/null
for size in "${package_mib[@]}"; do publish_package "$size"; done
declare -A part_source=([p4]="$data/pkg1024/package.zip" [k1000]="$www/files/file64k1000.bin"
                        [g1]="$data/pkg1024/package.zip" [s1]="$data/pkg1024/package.zip"
                        [g16]="$data/pkg16/package.zip")
publish_parts p4 "${part_source[p4]}" -n 4
publish_parts k1000 "${part_source[k1000]}" -b 65536
publish_parts g1 "${part_source[g1]}" -n 1
publish_parts g16 "${part_source[g16]}" -n 1
# The 1 GiB package in one part, signed by the publisher (minisign's prehashed form) for 2.0 after
# 1.0, served by the signature agent as s1/; the verification row checks the same signature.
if [ ! -f "$www/s1/done" ]; then
  rm -rf "$www/s1" && cp -r "$www/g1" "$www/s1" && rm "$www/s1/done" && mkdir -p "$www/s1/SignatureVersion.answers"
  minisign -S -s "$data/key/minisign.key" -m "${part_source[g1]}" -x "$www/s1/SignatureVersion.answers/2.0" \
    -t "application=App version=2.0 previous=1.0" < /dev/null > /dev/null
  touch "$www/s1/done"
fi
# The local source of the same package: its list and the package as the store names it.
mkdir -p "$data/local"
[ -f "$data/local/inter2_0.none" ] || ln "${part_source[g1]}" "$data/local/inter2_0.none"
printf '1\n~1.0\n~2.0\nBenchmark package\n' > "$data/local/liste.txt"
publish_index_depot
rar_fixture="$(ls -S "$root/../shared/fixtures/rar/"*.rar 2> /dev/null | head -1 || true)"

# ---------------------------------------------------------------------------------------------
# nginx on a free loopback port, serving the data; agents answer by the query's version.

port="$(free_port)"
tls_port="$(free_port)"
logged_port="$(free_port)"
mkdir -p "$build/nginx/tmp"
# A test CA and a certificate for 127.0.0.1 (EC P-256) signed by it, made anew for each run.
tls="$build/nginx/tls"
rm -rf "$tls" && mkdir -p "$tls"
openssl req -x509 -new -nodes -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -days 2 -subj /CN=bench-ca \
  -keyout "$tls/ca.key" -out "$tls/ca.pem" 2> /dev/null
openssl req -new -nodes -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -subj /CN=127.0.0.1 \
  -keyout "$tls/server.key" -out "$tls/server.csr" 2> /dev/null
openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" -CAcreateserial -days 2 \
  -extfile <(printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n') -out "$tls/server.pem" 2> /dev/null
user_line=""; [ "$(id -u)" = 0 ] && user_line="user root;"
cat > "$build/nginx/nginx.conf" <<CONF
$user_line
daemon off;
worker_processes 2;
pid $build/nginx/nginx.pid;
error_log $build/nginx/error.log;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  default_type application/octet-stream;
  client_body_temp_path $build/nginx/tmp/body;
  proxy_temp_path $build/nginx/tmp/proxy;
  fastcgi_temp_path $build/nginx/tmp/fastcgi;
  uwsgi_temp_path $build/nginx/tmp/uwsgi;
  scgi_temp_path $build/nginx/tmp/scgi;
  map \$arg_version \$agent_version { "" none; default \$arg_version; }
  server {
    listen 127.0.0.1:$port;
    root $www;
    location / { try_files \$uri.answers/\$agent_version \$uri =404; }
  }
  log_format sent '\$body_bytes_sent';
  server {
    listen 127.0.0.1:$logged_port;
    access_log $build/nginx/sent.log sent;
    root $www;
    location / { try_files \$uri.answers/\$agent_version \$uri =404; }
  }
  server {
    listen 127.0.0.1:$tls_port ssl;
    ssl_protocols TLSv1.3;
    ssl_certificate $tls/server.pem;
    ssl_certificate_key $tls/server.key;
    root $www;
  }
}
CONF
: > "$build/nginx/sent.log"
/usr/sbin/nginx -p "$build/nginx/" -e "$build/nginx/error.log" -c "$build/nginx/nginx.conf" &
nginx_pid=$!
for ((i = 0; i < 100; i++)); do curl -s -o /dev/null "http://127.0.0.1:$port/files/" && break; sleep 0.05; done
server="http://127.0.0.1:$port"
logged_server="http://127.0.0.1:$logged_port"
secure_server="https://127.0.0.1:$tls_port"
# Warm the page cache with what nginx will serve.
cat "$www"/files/* "$www"/[ugkpz]*/pkg/* "$data"/local/* > /dev/null

# ---------------------------------------------------------------------------------------------
# One run of each side; each prints "seconds peak_rss_kib" and checks what it made. The component's
# figures come from the driver (its own clock and getrusage); a tool's from the clock around it and
# /usr/bin/time's maximum resident size (of the largest process of a pipeline's shell, or of the tool).

rss_file="$build/rss"
# Runs a command pinned, timed, with its peak memory.
timed() {
  local start seconds
  start="$(now_ns)"
  /usr/bin/time -f %M -o "$rss_file" "${pin[@]}" "$@" > /dev/null
  seconds="$(seconds_since "$start")"
  echo "$seconds $(tail -1 "$rss_file")"
}
ours() { echo "$(echo "$1" | field seconds) $(echo "$1" | field peak_rss_kib)"; }

# CHttp::downloadData of the 1 GiB file with a receive buffer size (an https server verified
# against the test CA).
dl_ours() {  # work buffer server
  rm -f "$1/file.bin"
  local line
  line="$(cd "$1" && "${pin[@]}" "$driver" download "$3/g1/pkg/part0000" "$1/file.bin" "$2" --ca-file "$tls/ca.pem")"
  cmp -s "$1/file.bin" "${part_source[g1]}" || { echo "download: wrong content" >&2; exit 1; }
  rm -f "$1/file.bin"
  ours "$line"
}

curl_o() {  # work url expected-file
  rm -f "$1/file.bin"
  timed curl -s --cacert "$tls/ca.pem" -o "$1/file.bin" "$2"
  cmp -s "$1/file.bin" "$3" || { echo "curl: wrong content" >&2; exit 1; }
  rm -f "$1/file.bin"
}

write_ini() {  # directory depot buffer mode pause [extra ini lines]
  cat > "$1/Ondravel.ini" <<INI
[Config]
EXTRACT=$1/work
CIBLE=$1/target
FLAG_FILE=$1/work/MajDist.tmp
EXTRACT_MODE=$4
LOCAL_DIR=INTERNET
[Communication]
URL_LANCEMENT=$server/$2
NOM_APPLICATION=App
LANGUE=FR
NUMERO_VERSION=1.0
PING_HOST=127.0.0.1:9
[Test]
HTTP_BUFFER_SIZE=$3
UNPACK_PAUSE_MS=$5
${6:-}
INI
}

# A whole update to 2.0 through the exports. Mode none joins the parts into the stored package and
# unpacks nothing; zip and 7z stage the content. extra: more ini lines (after [Test]).
update_ours() {  # work depot buffer mode pause [extra]
  local w="$1/update" line
  rm -rf "$w" && mkdir -p "$w"
  write_ini "$w" "$2" "$3" "$4" "$5" "${6:-}"
  line="$(cd "$w" && "${pin[@]}" "$driver" update "$w" 2.0)"
  if [ "$4" = none ]; then
    cmp -s "$w/work/MajListe/inter2_0.none" "${part_source[$2]}" || { echo "update: package not joined" >&2; exit 1; }
  else
    [ -f "$w/target/app/data0.bin" ] || { echo "update: nothing staged" >&2; exit 1; }
  fi
  rm -rf "$w"
  ours "$line"
}

signed_lines() {
  printf '[Security]\nPUBLIC_KEY=%s\nREQUIRE_INDEX=0\n' "$(sed -n 2p "$data/key/minisign.pub")"
}

# The same update in local mode: the package copied from the local source into the store.
local_ours() {  # work
  local w="$1/update" line
  rm -rf "$w" && mkdir -p "$w"
  write_ini "$w" g1 65536 none 0
  sed -i "s|^LOCAL_DIR=.*|LOCAL_DIR=$data/local/\nLOCAL_FILENAME=liste.txt|" "$w/Ondravel.ini"
  line="$(cd "$w" && "${pin[@]}" "$driver" update "$w" 2.0)"
  cmp -s "$w/work/MajListe/inter2_0.none" "${part_source[g1]}" || { echo "local: package not copied" >&2; exit 1; }
  rm -rf "$w"
  ours "$line"
}

cp_peer() {  # work
  rm -f "$1/copy.bin"
  timed cp "$data/local/inter2_0.none" "$1/copy.bin"
  rm -f "$1/copy.bin"
}

# The host program's whole update of the 16 MiB package in one part, at the default settings.
host_ours() {  # work
  local w="$1/update" start seconds
  rm -rf "$w" && mkdir -p "$w"
  write_ini "$w" g16 3000 none 1000
  sed -i '/^HTTP_BUFFER_SIZE=/d;/^UNPACK_PAUSE_MS=/d' "$w/Ondravel.ini"
  start="$(now_ns)"
  (cd "$w" && /usr/bin/time -f %M -o "$rss_file" "${pin[@]}" "$host" update --to 2.0 > /dev/null)
  seconds="$(seconds_since "$start")"
  cmp -s "$w/work/MajListe/inter2_0.none" "${part_source[g16]}" || { echo "host: package not joined" >&2; exit 1; }
  rm -rf "$w"
  echo "$seconds $(tail -1 "$rss_file")"
}

# The parts of a depot fetched by one curl (one connection) and joined by cat; then unpacked by
# the command given, if any ("{}" the destination).
parts_peer() {  # work depot [unpacker...]
  local w="$1/parts" depot="$2" first last result
  shift 2
  first="$(ls "$www/$depot/pkg" | head -1)"
  last="$(ls "$www/$depot/pkg" | tail -1)"
  rm -rf "$w" && mkdir -p "$w/dest"
  result="$(cd "$w" && timed bash -c 'curl -s -o "part#1" "$1" && cat part* > package && rm part* && shift &&
    if [ $# -gt 0 ]; then "$@"; fi' parts "$server/$depot/pkg/part[${first#part}-${last#part}]" "${@//\{\}/$w/dest}")"
  if [ $# -eq 0 ]; then
    cmp -s "$w/package" "${part_source[$depot]:-/dev/null}" || { echo "curl + cat: wrong content" >&2; exit 1; }
  else
    [ -f "$w/dest/app/data0.bin" ] || { echo "curl + unpacker: nothing unpacked" >&2; exit 1; }
  fi
  rm -rf "$w"
  echo "$result"
}

unpack_ours() {  # work mode archive
  local line
  rm -rf "$1/dest" && mkdir -p "$1/dest"
  line="$(cd "$1" && "${pin[@]}" "$driver" unpack "$2" "$3" "$1/dest" 1)"
  rm -rf "$1/dest"
  ours "$line"
}

unpack_peer() {  # work command...  ("{}" in the command stands for the destination)
  local work="$1" result
  shift
  rm -rf "$work/dest" && mkdir -p "$work/dest"
  result="$(timed "${@//\{\}/$work/dest}")"
  rm -rf "$work/dest"
  echo "$result"
}

declare -A r
# Runs both sides of a row reps times, interleaved, and keeps the medians and the largest memory.
pair() {  # key "ours command" "peer command"
  local i s k o=() p=() om=() pm=()
  for ((i = 0; i < reps; i++)); do
    read -r s k <<< "$(eval "$2")"; o+=("$s"); om+=("$k")
    read -r s k <<< "$(eval "$3")"; p+=("$s"); pm+=("$k")
  done
  r[${1}_o]="$(median "${o[@]}")"; r[${1}_om]="$(largest "${om[@]}")"
  r[${1}_p]="$(median "${p[@]}")"; r[${1}_pm]="$(largest "${pm[@]}")"
}

# Seconds per extraction, the median of the runs. Ours: rar_n extractions in one process. bsdtar:
# rar_n runs, less as many runs on an empty archive (its start-up), measured in turn.
rar_component() {  # work archive
  local runs=() i
  for ((i = 0; i < rar_reps; i++)); do
    rm -rf "$1/dest" && mkdir -p "$1/dest"
    runs+=("$(cd "$1" && "$driver" unpack rar "$2" "$1/dest" "$rar_n" | field seconds |
              awk -v n="$rar_n" '{ printf "%.9f", $1 / n }')")
  done
  rm -rf "$1/dest"
  median "${runs[@]}"
}

bsdtar_loop() {  # archive destination
  local j start="$(now_ns)"
  for ((j = 0; j < rar_n; j++)); do bsdtar -x -f "$1" -C "$2"; done
  seconds_since "$start"
}

rar_bsdtar() {  # work archive
  local runs=() i full empty
  head -c 1024 /dev/zero > "$1/empty.tar"
  for ((i = 0; i < rar_reps; i++)); do
    rm -rf "$1/dest" && mkdir -p "$1/dest"
    full="$(bsdtar_loop "$2" "$1/dest")"
    empty="$(bsdtar_loop "$1/empty.tar" "$1/dest")"
    runs+=("$(awk -v f="$full" -v e="$empty" -v n="$rar_n" 'BEGIN { printf "%.9f", (f - e) / n }')")
  done
  rm -rf "$1/dest" "$1/empty.tar"
  median "${runs[@]}"
}

# The release index's cost: the host at 1.0 asks which versions it may install (99 offered), and the
# host at 1.98 updates to 1.99, each against idx/ with its key (index and packages verified) and
# against noidx/ with the key and REQUIRE_INDEX=0 (packages verified, no index). Prints "seconds
# bytes": the fastest run and the entity bytes nginx sent for one.
index_cost() {  # work operation(discover|update) depot(idx|noidx)
  local w="$1/index" runs=() i lines from="1.0" status=0
  [ "$2" = update ] && from="1.98"
  for ((i = 0; i < reps; i++)); do
    rm -rf "$w" && mkdir -p "$w"
    cat > "$w/Ondravel.ini" <<INI
[Config]
EXTRACT=$w/work
CIBLE=$w/target
FLAG_FILE=$w/work/MajDist.tmp
EXTRACT_MODE=zip
LOCAL_DIR=INTERNET
[Communication]
URL_LANCEMENT=$logged_server/$3
NOM_APPLICATION=App
LANGUE=FR
NUMERO_VERSION=$from
PING_HOST=127.0.0.1:9
[Security]
PUBLIC_KEY=$(sed -n 2p "$data/key/minisign.pub")
REQUIRE_INDEX=$([ "$3" = idx ] && echo 1 || echo 0)
[Test]
HTTP_BUFFER_SIZE=65536
UNPACK_PAUSE_MS=0
INI
    lines="$(wc -l < "$build/nginx/sent.log")"
    if [ "$2" = update ]; then
      runs+=("$(cd "$w" && "$driver" update "$w" 1.99 | field seconds)") || status=1
      [ -f "$w/target/app/data.txt" ] || status=1
    else
      runs+=("$(cd "$w" && "$driver" discover "$w" | field seconds)") || status=1
    fi
    (( status == 0 )) || { echo "index cost: $2 against $3 failed" >&2; exit 1; }
  done
  rm -rf "$w"
  echo "$(fastest "${runs[@]}") $(tail -n +"$((lines + 1))" "$build/nginx/sent.log" | awk '{ s += $1 } END { print s + 0 }')"
}

for fs in tmpfs disk; do
  if [ "$fs" = tmpfs ]; then work="$tmpfs_base"; else work="$disk_base"; fi
  echo "measuring with the working directories on $fs ($work)" >&2
  g1="$server/g1/pkg/part0000"
  pair dl3000_$fs "dl_ours $work 3000 $server" "curl_o $work $g1 ${part_source[g1]}"
  pair dl65536_$fs "dl_ours $work 65536 $server" "curl_o $work $g1 ${part_source[g1]}"
  pair p4_$fs "update_ours $work p4 3000 none 1000" "parts_peer $work p4"
  pair unzip_$fs "unpack_ours $work zip $data/pkg1024/package.zip" "unpack_peer $work bsdtar -x -f $data/pkg1024/package.zip -C {}"
  # The rows of a second's pause and of 7z (some 12 s a side) take one run of each side, to keep the
  # whole script within about ten minutes.
  reps=1 pair zip1000_$fs "update_ours $work u1024 3000 zip 1000" "parts_peer $work u1024 bsdtar -x -f package -C {}"
  pair zip0_$fs "update_ours $work u1024 3000 zip 0" "parts_peer $work u1024 bsdtar -x -f package -C {}"
  pair signed_$fs "update_ours $work s1 3000 none 1000 \"\$(signed_lines)\"" "update_ours $work g1 3000 none 1000"
  pair local_$fs "local_ours $work" "cp_peer $work"
  pair host_$fs "host_ours $work" "curl_o $work $server/g16/pkg/part0000 ${part_source[g16]}"
  reps=1 pair 7z_$fs "update_ours $work z1024 3000 7z 1000" "parts_peer $work z1024 7z x -y -bd -bso0 -o{} package"
  pair tls_$fs "dl_ours $work 3000 $secure_server" "curl_o $work $secure_server/g1/pkg/part0000 ${part_source[g1]}"
  pair k1000_$fs "update_ours $work k1000 3000 none 1000" "parts_peer $work k1000"
  pair g1_$fs "update_ours $work g1 3000 none 1000" "curl_o $work $g1 ${part_source[g1]}"
  if [ -n "$rar_fixture" ]; then
    r[rar_$fs]="$(rar_component "$work" "$rar_fixture")"
    r[bsdtar_$fs]="$(rar_bsdtar "$work" "$rar_fixture")"
  fi
  for op in discover update; do
    read -r r[${op}idx_$fs] r[${op}idxbytes_$fs] <<< "$(index_cost "$work" "$op" idx)"
    read -r r[${op}noidx_$fs] r[${op}noidxbytes_$fs] <<< "$(index_cost "$work" "$op" noidx)"
  done
done

# ---------------------------------------------------------------------------------------------
# Tables

size_mib() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.0f MiB", b / 1048576 }'; }
secs() { awk -v s="$1" 'BEGIN { printf "%.3f s", s }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
usec() { awk -v s="$1" 'BEGIN { printf "%.0f µs", s * 1e6 }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
# One row: both file systems, each with ours, the peer's, the ratio and the two peaks (MiB).
row() {  # label key
  local line="| $1 |" fs k
  for fs in tmpfs disk; do
    k="$2_$fs"
    line+=" $(secs "${r[${k}_o]}") | $(secs "${r[${k}_p]}") | $(ratio "${r[${k}_o]}" "${r[${k}_p]}") | $(mib "${r[${k}_om]}") / $(mib "${r[${k}_pm]}") |"
  done
  echo "$line"
}

zip_size="$(size_mib "$data/pkg1024/package.zip")"
echo
echo "| row (ours vs peer) | tmpfs: ours | tmpfs: peer | ratio | tmpfs: peak MiB, ours / peer | disk: ours | disk: peer | ratio | disk: peak MiB, ours / peer |"
echo "|---|---|---|---|---|---|---|---|---|"
row "$zip_size, one part, default HTTP_BUFFER_SIZE (3000), vs curl -o" dl3000
row "$zip_size, one part, HTTP_BUFFER_SIZE 65536, vs curl -o" dl65536
row "whole run, $zip_size in 4 parts, no unpacking, vs one curl (4 parts) + cat" p4
row "ZIP of 1 GiB content ($zip_size), unpacking only, vs bsdtar -x" unzip
row "ZIP of 1 GiB content, whole run in 8 parts, UNPACK_PAUSE_MS 1000, vs curl + cat + bsdtar -x" zip1000
row "ZIP of 1 GiB content, whole run in 8 parts, UNPACK_PAUSE_MS 0, vs curl + cat + bsdtar -x" zip0
row "signed whole run, $zip_size in one part (prehashed minisign), vs the same run unsigned" signed
row "local mode, $zip_size package copied into the store, vs cp" local
row "whole run of $(size_mib "${part_source[g16]}") with \`ondravel update\` (defaults), vs curl -o" host
row "7z of 1 GiB content ($(size_mib "$data/pkg1024/package.7z")), whole run in 8 parts, vs curl + cat + 7z x" 7z
row "HTTPS $zip_size (TLS 1.3), default buffer, vs curl --cacert -o" tls
row "whole run, 1,000 parts of 64 KiB, no unpacking, vs one curl (one connection) + cat" k1000
row "whole run, $zip_size in one part, no unpacking, vs curl -o" g1
if [ -n "$rar_fixture" ]; then
  echo
  echo "| RAR unpacking of $(basename "$rar_fixture"), per extraction | tmpfs: ours | tmpfs: bsdtar -x | ratio | disk: ours | disk: bsdtar -x | ratio |"
  echo "|---|---|---|---|---|---|---|"
  echo "| (bsdtar's start-up taken off) | $(usec "${r[rar_tmpfs]}") | $(usec "${r[bsdtar_tmpfs]}") | $(ratio "${r[rar_tmpfs]}" "${r[bsdtar_tmpfs]}") | $(usec "${r[rar_disk]}") | $(usec "${r[bsdtar_disk]}") | $(ratio "${r[rar_disk]}" "${r[bsdtar_disk]}") |"
fi
echo
echo "| release index, depot of 100 versions (index $(stat -c %s "$www/idx/IndexVersion") bytes, signed) | tmpfs: with index | tmpfs: without | ratio | disk: with index | disk: without | ratio | bytes: with | bytes: without |"
echo "|---|---|---|---|---|---|---|---|---|"
for op in discover update; do
  if [ "$op" = discover ]; then label="initialisation and version query at 1.0 (99 versions offered)"
  else label="whole update from 1.98 to 1.99"; fi
  echo "| $label | $(secs "${r[${op}idx_tmpfs]}") | $(secs "${r[${op}noidx_tmpfs]}") | $(ratio "${r[${op}idx_tmpfs]}" "${r[${op}noidx_tmpfs]}") | $(secs "${r[${op}idx_disk]}") | $(secs "${r[${op}noidx_disk]}") | $(ratio "${r[${op}idx_disk]}" "${r[${op}noidx_disk]}") | ${r[${op}idxbytes_tmpfs]} | ${r[${op}noidxbytes_tmpfs]} |"
done
echo
echo "Medians of $reps interleaved runs of each side (one of each for the pause of 1000 ms and for 7z), pinned to cores 0 and 1 ($(nproc) on the machine); RAR: median of $rar_reps runs of $rar_n extractions; index rows: fastest of $reps."
