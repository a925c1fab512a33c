#!/usr/bin/env bash
# Builds the decode benchmark without sanitizers and runs it:
#   bench/camlink/decode_bench.sh [clip] [repeats]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BENCH_BUILD_DIR:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > "$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; exit 1; }
cmake --build "$build" --target camlink_decode_bench
exec "$build/bench/camlink/camlink_decode_bench" "$@"
