#!/usr/bin/env bash
# Benchmarks of the component against the command-line tools doing the same work, with the
# working directories on tmpfs (/dev/shm) and on disk (below build-bench). Prints Markdown tables.
#   BENCH_REPS   runs per figure, the fastest is kept (default 3)
#   BENCH_RAR_N  RAR extractions per run (default 500), BENCH_RAR_REPS runs of them (default 5)
# Test data (packages, parts, the 256 MiB file) is made once and kept in build-bench/data.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-bench"
data="$build/data"
www="$data/www"
reps="${BENCH_REPS:-3}"
rar_n="${BENCH_RAR_N:-500}"
rar_reps="${BENCH_RAR_REPS:-5}"
package_mib=(16 256 1024)
parts=8

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DONDRAVEL_BUILD_BENCHMARKS=ON -DONDRAVEL_BUILD_TESTS=OFF > /dev/null
cmake --build "$build" -j "$(nproc)" --target ondravel-bench > /dev/null
driver="$build/ondravel-bench"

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

publish_package() {  # size_mib
  local size=$1 dir="$data/pkg$1" base="$www/u$1"
  [ -f "$dir/done" ] && return
  echo "preparing the $size MiB package" >&2
  rm -rf "$dir" "$base" && mkdir -p "$dir" "$base/pkg" "$base/DetermineVersion.answers" \
    "$base/URLVersion.answers"
  make_content "$dir/content/app" "$size"
  (cd "$dir/content" && zip -q -r -1 -X "$dir/package.zip" app)
  [ "$size" = 256 ] && (cd "$dir/content" && 7z a -bd -bso0 -mx=1 "$dir/package.7z" app)
  rm -rf "$dir/content"
  (cd "$base/pkg" && split -d -a 1 -n "$parts" "$dir/package.zip" part)
  printf '1\n~2.0\nBenchmark package\n' > "$base/DetermineVersion.answers/1.0"
  printf '0\n' > "$base/DetermineVersion.answers/2.0"
  { echo "depot/2.0"; for ((i = 0; i < parts; i++)); do echo "pkg/part$i"; done; } > "$base/URLVersion.answers/2.0"
  echo OK > "$base/ConfirmeTelechargement"
  echo Bienvenue > "$base/Bienvenue"
  touch "$dir/done"
}

# A file as a package in parts, for a run without unpacking (EXTRACT_MODE none), served as NAME/.
publish_parts() {  # name file split-option...
  local base="$www/$1" file="$2" i
  shift 2
  [ -f "$base/done" ] && return
  rm -rf "$base" && mkdir -p "$base/pkg" "$base/DetermineVersion.answers" "$base/URLVersion.answers"
  (cd "$base/pkg" && split -d -a 4 "$@" "$file" part)
  printf '1\n~2.0\nBenchmark package\n' > "$base/DetermineVersion.answers/1.0"
  printf '0\n' > "$base/DetermineVersion.answers/2.0"
  { echo "depot/2.0"; for i in "$base"/pkg/part*; do echo "pkg/${i##*/}"; done; } > "$base/URLVersion.answers/2.0"
  echo OK > "$base/ConfirmeTelechargement"
  echo Bienvenue > "$base/Bienvenue"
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
[ -f "$www/files/file256.bin" ] || head -c $((256 << 20)) /dev/urandom > "$www/files/file256.bin"
[ -f "$www/files/file64k1000.bin" ] || head -c $((1000 << 16)) /dev/urandom > "$www/files/file64k1000.bin"
# The publisher's signature of that file, prehashed (minisign's default), for the verification row.
mkdir -p "$data/key"
[ -f "$data/key/minisign.key" ] || minisign -G -W -p "$data/key/minisign.pub" -s "$data/key/minisign.key" > /dev/null
minisign -S -s "$data/key/minisign.key" -m "$www/files/file256.bin" -x "$data/file256.bin.minisig" \
  -t "application=Bench version=1.0" < /dev/null > /dev/null
for size in "${package_mib[@]}"; do publish_package "$size"; done
declare -A part_source=([p4]="$www/files/file256.bin" [k1000]="$www/files/file64k1000.bin"
                        [g1]="$data/pkg1024/package.zip")
publish_parts p4 "${part_source[p4]}" -n 4
publish_parts k1000 "${part_source[k1000]}" -b 65536
publish_parts g1 "${part_source[g1]}" -n 1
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
cat "$www"/files/* "$www"/u*/pkg/* > /dev/null

# ---------------------------------------------------------------------------------------------
# Measurements; each prints seconds (the fastest of the runs).

download_component() {  # work buffer [server]  (an https server is verified against the test CA)
  local runs=() i from="${3:-$server}"
  for ((i = 0; i < reps; i++)); do
    rm -f "$1/file.bin"
    runs+=("$(cd "$1" && "$driver" download "$from/files/file256.bin" "$1/file.bin" "$2" --ca-file "$tls/ca.pem" |
              field seconds)")
  done
  cmp -s "$1/file.bin" "$www/files/file256.bin" || { echo "download: wrong content" >&2; exit 1; }
  fastest "${runs[@]}"
}

download_curl() {  # work [server [path expected-file]]
  local runs=() i from="${2:-$server}" path="${3:-files/file256.bin}" expected="${4:-$www/files/file256.bin}"
  for ((i = 0; i < reps; i++)); do
    rm -f "$1/file.bin"
    runs+=("$(curl -s --cacert "$tls/ca.pem" -o "$1/file.bin" -w '%{time_total}' "$from/$path")")
  done
  cmp -s "$1/file.bin" "$expected" || { echo "curl download: wrong content" >&2; exit 1; }
  rm -f "$1/file.bin"
  fastest "${runs[@]}"
}

# Verifying the 256 MiB file against its signature: ours (the component's verifier) and minisign -V.
verify_component() {
  local runs=() i
  for ((i = 0; i < reps; i++)); do
    runs+=("$("$driver" verify "$www/files/file256.bin" "$data/file256.bin.minisig" \
              "$(sed -n 2p "$data/key/minisign.pub")" | field seconds)")
  done
  fastest "${runs[@]}"
}

verify_minisign() {
  local runs=() i start
  for ((i = 0; i < reps; i++)); do
    start="$(now_ns)"
    minisign -V -q -p "$data/key/minisign.pub" -m "$www/files/file256.bin" -x "$data/file256.bin.minisig"
    runs+=("$(seconds_since "$start")")
  done
  fastest "${runs[@]}"
}

# The parts of a depot fetched by one curl (one connection) and joined by cat, as the component's
# run without unpacking does.
parts_curl_cat() {  # work depot
  local runs=() i start w="$1/parts" last
  last="$(ls "$www/$2/pkg" | tail -1)"
  for ((i = 0; i < reps; i++)); do
    rm -rf "$w" && mkdir -p "$w"
    start="$(now_ns)"
    (
      cd "$w"
      curl -s -o 'part#1' "$server/$2/pkg/part[0000-${last#part}]"
      cat part* > package
    )
    runs+=("$(seconds_since "$start")")
  done
  cmp -s "$w/package" "${part_source[$2]}" || { echo "curl + cat: wrong content" >&2; exit 1; }
  rm -rf "$w"
  fastest "${runs[@]}"
}

write_ini() {  # directory depot buffer mode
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
INI
}

# Prints "seconds peak_rss_kib" of the fastest run. Mode zip unpacks the u<size> depot; mode none
# joins the parts of the depot named instead of the size into the stored package and unpacks nothing.
update_component() {  # work size|depot buffer [mode]
  local best="" i line mode="${4:-zip}" depot="u$2"
  [ "$mode" = none ] && depot="$2"
  for ((i = 0; i < reps; i++)); do
    rm -rf "$1/update" && mkdir -p "$1/update"
    write_ini "$1/update" "$depot" "$3" "$mode"
    line="$(cd "$1/update" && "$driver" update "$1/update" 2.0)"
    if [ "$mode" = none ]; then
      cmp -s "$1/update/work/MajListe/inter2_0.none" "${part_source[$depot]}" ||
        { echo "update: package not joined" >&2; exit 1; }
    else
      [ -f "$1/update/target/app/data0.bin" ] || { echo "update: nothing staged" >&2; exit 1; }
    fi
    line="$(echo "$line" | field seconds) $(echo "$line" | field peak_rss_kib)"
    if [ -z "$best" ] || awk -v a="${line% *}" -v b="${best% *}" 'BEGIN { exit !(a < b) }'; then best="$line"; fi
  done
  rm -rf "$1/update"
  echo "$best"
}

# The same update as a shell script: discovery, file list, parts, merge, unpacking, staging, flag.
update_script() {  # work size
  local runs=() i w="$1/script" base="$server/u$2" query="openagent&Langue=FR&nom=App&passwd=T44&version" start
  for ((i = 0; i < reps; i++)); do
    rm -rf "$w" && mkdir -p "$w/work/MajListe" "$w/work/MajDecomp"
    start="$(now_ns)"
    (
      cd "$w/work"
      curl -s -o inter0.tmp "$base/Bienvenue?OpenAgent&Langue=FR"
      curl -s -o inter0.tmp "$base/DetermineVersion?$query=1.0"
      version="$(sed -n 's/^~//p' inter0.tmp | head -1)"
      curl -s -o inter0.tmp "$base/DetermineVersion?$query=$version"
      curl -s -o inter0.tmp "$base/URLVersion?$query=$version"
      : > package.zip
      tail -n +2 inter0.tmp | while read -r line; do
        curl -s -o inter1.tmp "$base/$line" && cat inter1.tmp >> package.zip && rm inter1.tmp
      done
      mv package.zip MajListe/
      unzip -q -o MajListe/package.zip -d MajDecomp
      mv MajDecomp "$w/target"
      printf '%s|%s\n' "$version" "$w/target" > MajDist.tmp
      curl -s -o inter0.tmp "$base/ConfirmeTelechargement?$query=$version"
    )
    runs+=("$(seconds_since "$start")")
  done
  [ -f "$w/target/app/data0.bin" ] || { echo "script update: nothing staged" >&2; exit 1; }
  rm -rf "$w"
  fastest "${runs[@]}"
}

unpack_component() {  # work mode archive iterations
  local runs=() i
  for ((i = 0; i < reps; i++)); do
    rm -rf "$1/dest" && mkdir -p "$1/dest"
    runs+=("$(cd "$1" && "$driver" unpack "$2" "$3" "$1/dest" "$4" | field seconds)")
  done
  rm -rf "$1/dest"
  fastest "${runs[@]}"
}

unpack_tool() {  # work command...  ("{}" in the command stands for the destination)
  local work="$1" runs=() i start
  shift
  for ((i = 0; i < reps; i++)); do
    rm -rf "$work/dest" && mkdir -p "$work/dest"
    start="$(now_ns)"
    "${@//\{\}/$work/dest}" > /dev/null
    runs+=("$(seconds_since "$start")")
  done
  rm -rf "$work/dest"
  fastest "${runs[@]}"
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

declare -A r
for fs in tmpfs disk; do
  if [ "$fs" = tmpfs ]; then work="$tmpfs_base"; else work="$disk_base"; fi
  echo "measuring with the working directories on $fs ($work)" >&2
  r[dl3000_$fs]="$(download_component "$work" 3000)"
  r[dl65536_$fs]="$(download_component "$work" 65536)"
  r[dlcurl_$fs]="$(download_curl "$work")"
  r[verify_$fs]="$(verify_component)"
  r[verifyms_$fs]="$(verify_minisign)"
  r[dltls_$fs]="$(download_component "$work" 65536 "$secure_server")"
  r[dltlscurl_$fs]="$(download_curl "$work" "$secure_server")"
  rm -f "$work/file.bin"
  for buffer in 3000 65536; do
    read -r r[parts${buffer}_$fs] _ <<< "$(update_component "$work" p4 "$buffer" none)"
  done
  r[partscurl_$fs]="$(parts_curl_cat "$work" p4)"
  read -r r[k1000_$fs] _ <<< "$(update_component "$work" k1000 65536 none)"
  r[k1000curl_$fs]="$(parts_curl_cat "$work" k1000)"
  read -r r[g1_$fs] _ <<< "$(reps=1 update_component "$work" g1 65536 none)"
  r[g1curl_$fs]="$(reps=1 download_curl "$work" "$server" g1/pkg/part0000 "${part_source[g1]}")"
  for buffer in 3000 65536; do
    read -r r[up${buffer}_$fs] r[uprss${buffer}_$fs] <<< "$(update_component "$work" 256 "$buffer")"
  done
  r[upscript_$fs]="$(update_script "$work" 256)"
  r[zip_$fs]="$(unpack_component "$work" zip "$data/pkg256/package.zip" 1)"
  r[unzip_$fs]="$(unpack_tool "$work" unzip -q -o "$data/pkg256/package.zip" -d "{}")"
  r[7z_$fs]="$(unpack_component "$work" 7z "$data/pkg256/package.7z" 1)"
  r[7zx_$fs]="$(unpack_tool "$work" 7z x -y -bd -bso0 "-o{}" "$data/pkg256/package.7z")"
  if [ -n "$rar_fixture" ]; then
    r[rar_$fs]="$(rar_component "$work" "$rar_fixture")"
    r[bsdtar_$fs]="$(rar_bsdtar "$work" "$rar_fixture")"
  fi
  for op in discover update; do
    read -r r[${op}idx_$fs] r[${op}idxbytes_$fs] <<< "$(index_cost "$work" "$op" idx)"
    read -r r[${op}noidx_$fs] r[${op}noidxbytes_$fs] <<< "$(index_cost "$work" "$op" noidx)"
  done
  for size in 16 1024; do
    read -r r[up${size}m_$fs] r[uprss${size}m_$fs] <<< "$(reps=1 update_component "$work" "$size" 65536)"
  done
done

# ---------------------------------------------------------------------------------------------
# Tables

size_mib() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.0f MiB", b / 1048576 }'; }
mib_s() { awk -v s="$1" 'BEGIN { printf "%.2f s (%.0f MiB/s)", s, 256 / s }'; }
secs() { awk -v s="$1" 'BEGIN { printf "%.3f s", s }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
less_pause() { awk -v s="$1" 'BEGIN { printf "%.6f", s - 1 }'; }
usec() { awk -v s="$1" 'BEGIN { printf "%.0f µs", s * 1e6 }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }
row() {  # label ours-tmpfs ref-tmpfs ours-disk ref-disk formatter
  local f="$6"
  echo "| $1 | $($f "$2") | $($f "$3") | $(ratio "$2" "$3") | $($f "$4") | $($f "$5") | $(ratio "$4" "$5") |"
}

echo
echo "| comparison (ours vs reference) | tmpfs: ours | tmpfs: reference | ratio | disk: ours | disk: reference | ratio |"
echo "|---|---|---|---|---|---|---|"
row "download 256 MiB, HTTP_BUFFER_SIZE 3000 vs curl -o" "${r[dl3000_tmpfs]}" "${r[dlcurl_tmpfs]}" "${r[dl3000_disk]}" "${r[dlcurl_disk]}" mib_s
row "download 256 MiB, HTTP_BUFFER_SIZE 65536 vs curl -o" "${r[dl65536_tmpfs]}" "${r[dlcurl_tmpfs]}" "${r[dl65536_disk]}" "${r[dlcurl_disk]}" mib_s
row "signature check of the 256 MiB file (minisign, prehashed) vs minisign -V" "${r[verify_tmpfs]}" "${r[verifyms_tmpfs]}" "${r[verify_disk]}" "${r[verifyms_disk]}" mib_s
row "HTTPS download 256 MiB (TLS 1.3), HTTP_BUFFER_SIZE 65536 vs curl --cacert -o" "${r[dltls_tmpfs]}" "${r[dltlscurl_tmpfs]}" "${r[dltls_disk]}" "${r[dltlscurl_disk]}" mib_s
for buffer in 3000 65536; do
  row "whole run, 256 MiB package in 4 parts, no unpacking, buffer $buffer, vs curl (the 4 parts) + cat" \
    "${r[parts${buffer}_tmpfs]}" "${r[partscurl_tmpfs]}" "${r[parts${buffer}_disk]}" "${r[partscurl_disk]}" secs
done
row "whole run, 1,000 parts of 64 KiB, no unpacking, buffer 65536, vs one curl (one connection) + cat" \
  "${r[k1000_tmpfs]}" "${r[k1000curl_tmpfs]}" "${r[k1000_disk]}" "${r[k1000curl_disk]}" secs
row "whole run, $(size_mib "${part_source[g1]}") in one part, no unpacking, buffer 65536, vs curl -o" \
  "${r[g1_tmpfs]}" "${r[g1curl_tmpfs]}" "${r[g1_disk]}" "${r[g1curl_disk]}" secs
for buffer in 3000 65536; do
  row "whole update, 256 MiB content (ZIP $(size_mib "$data/pkg256/package.zip")) in 8 parts, buffer $buffer, less the 1 s pause, vs curl + unzip script" \
    "$(less_pause "${r[up${buffer}_tmpfs]}")" "${r[upscript_tmpfs]}" "$(less_pause "${r[up${buffer}_disk]}")" "${r[upscript_disk]}" secs
done
row "ZIP unpacking of that package vs unzip -o" "${r[zip_tmpfs]}" "${r[unzip_tmpfs]}" "${r[zip_disk]}" "${r[unzip_disk]}" secs
row "7z unpacking of the same content (7z -mx=1, $(size_mib "$data/pkg256/package.7z")) vs 7z x" "${r[7z_tmpfs]}" "${r[7zx_tmpfs]}" "${r[7z_disk]}" "${r[7zx_disk]}" secs
if [ -n "$rar_fixture" ]; then
  row "RAR unpacking of $(basename "$rar_fixture"), per extraction, vs bsdtar -x (its start-up taken off)" \
    "${r[rar_tmpfs]}" "${r[bsdtar_tmpfs]}" "${r[rar_disk]}" "${r[bsdtar_disk]}" usec
fi
echo
echo "| whole update (HTTP_BUFFER_SIZE 65536) | tmpfs: time | tmpfs: peak RSS | disk: time | disk: peak RSS |"
echo "|---|---|---|---|---|"
for size in 16 256 1024; do
  if [ "$size" = 256 ]; then t="up65536"; m="uprss65536"; else t="up${size}m"; m="uprss${size}m"; fi
  echo "| $size MiB content (ZIP $(size_mib "$data/pkg$size/package.zip")) | $(secs "${r[${t}_tmpfs]}") | $(mib "${r[${m}_tmpfs]}") | $(secs "${r[${t}_disk]}") | $(mib "${r[${m}_disk]}") |"
done
echo "| 256 MiB content, HTTP_BUFFER_SIZE 3000 | $(secs "${r[up3000_tmpfs]}") | $(mib "${r[uprss3000_tmpfs]}") | $(secs "${r[up3000_disk]}") | $(mib "${r[uprss3000_disk]}") |"
echo
echo "| release index, depot of 100 versions (index $(stat -c %s "$www/idx/IndexVersion") bytes, signed) | tmpfs: with index | tmpfs: without | ratio | disk: with index | disk: without | ratio | bytes: with | bytes: without |"
echo "|---|---|---|---|---|---|---|---|---|"
for op in discover update; do
  if [ "$op" = discover ]; then label="initialisation and version query at 1.0 (99 versions offered)"
  else label="whole update from 1.98 to 1.99"; fi
  echo "| $label | $(secs "${r[${op}idx_tmpfs]}") | $(secs "${r[${op}noidx_tmpfs]}") | $(ratio "${r[${op}idx_tmpfs]}" "${r[${op}noidx_tmpfs]}") | $(secs "${r[${op}idx_disk]}") | $(secs "${r[${op}noidx_disk]}") | $(ratio "${r[${op}idx_disk]}" "${r[${op}noidx_disk]}") | ${r[${op}idxbytes_tmpfs]} | ${r[${op}noidxbytes_tmpfs]} |"
done
echo
echo "Update times include the component's one-second pause after a ZIP unpacking; the first table takes it off."
echo "Fastest of $reps runs (1 for the 16 MiB and 1 GiB updates); RAR: median of $rar_reps runs of $rar_n extractions each."
