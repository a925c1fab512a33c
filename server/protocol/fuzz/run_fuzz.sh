#!/usr/bin/env bash
# Builds the datagram fuzz target with clang and libFuzzer in a build folder of
# its own, seeds a corpus with one datagram of every request at its size, and
# fuzzes for a bounded time.  run_fuzz.sh SOURCE_DIR BUILD_DIR SECONDS
set -euo pipefail
src=$1 build=$2 seconds=${3:-60}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
if [[ ! -f $build/build.ninja ]]; then
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DDESKHUB_FUZZ=ON \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
    > "$build.configure.log" 2>&1 || { tail -30 "$build.configure.log"; exit 1; }
fi
cmake --build "$build" --target datagram_fuzz > "$build.build.log" 2>&1 || { tail -40 "$build.build.log"; exit 1; }
corpus=$build/datagram-corpus
mkdir -p "$corpus"
/usr/bin/python3 - "$corpus" <<'PY'
import os, struct, sys
sizes = {1: 516, 2: 260, 3: 4, 10: 4, 11: 4, 12: 4, 13: 4, 50: 272, 51: 8, 52: 560, 53: 200, 54: 272,
         55: 12, 56: 592, 57: 592, 70: 268, 71: 296, 73: 8, 74: 16, 80: 4, 81: 4, 82: 1044, 90: 4,
         91: 4, 92: 4, 93: 12, 94: 4, 95: 520, 96: 4, 97: 4}
for code, size in sizes.items():
    with open(os.path.join(sys.argv[1], "seed-%d" % code), "wb") as f:
        f.write(struct.pack("<i", code) + b"\0" * (size - 4))
PY
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
exec "$build/server/protocol/fuzz/datagram_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 "$corpus"
