#!/usr/bin/env bash
# The main job: sets up, builds, publishes the sample depot (examples/depot) and brings the sample
# host from version 1.0 up to the last version in local mode, with the host program `ondravel`:
# the version table, the progress, then the staged tree and the flag file.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$root/build" -j "$(nproc)" --target ondravel-host ondravel example_depot
example="$root/build/examples"
ondravel="$root/build/ondravel"
target="${1:-2.0}"

# Every run starts from the installed baseline 1.0: no working directory, nothing staged.
rm -rf "$example/work" "$example/target"

echo
echo "== ondravel info"
"$ondravel" --ini "$example/Ondravel.ini" info
echo
echo "== ondravel versions"
"$ondravel" --ini "$example/Ondravel.ini" versions
echo
echo "== ondravel update --to $target"
"$ondravel" --ini "$example/Ondravel.ini" update --to "$target"
echo
echo "== staged tree ($example/target)"
(cd "$example/target" && find . -type f -printf '%M  %8s  %P\n' | sort -k3)
echo
echo "== flag file ($example/work/MajDist.tmp)"
cat "$example/work/MajDist.tmp"
echo
echo "== the staged application"
"$example/target/bin/lumen"
