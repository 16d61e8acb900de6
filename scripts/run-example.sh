#!/usr/bin/env bash
# The main job: sets up, builds, and runs the host program on the sample depot in local mode.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$root/build" -j "$(nproc)" --target ondravel-host ondravel
"$root/build/ondravel" --ini "$root/examples/Ondravel.ini" info
