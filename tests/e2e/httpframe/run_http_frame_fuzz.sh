#!/usr/bin/env bash
# Builds the HTTP frame parser's fuzz target with clang and libFuzzer (the
# parser is a pure piece: two files), seeds a corpus from the parser's table
# streams and fuzzes for a bounded time.
#   run_http_frame_fuzz.sh SOURCE_DIR BUILD_DIR SECONDS
set -euo pipefail
src=$1 build=$2 seconds=${3:-30}
mkdir -p "$build"
includes=(-I"$src/camlink/src" -I"$src/camlink/tests" -I"$src/tests/support")
clang++ -std=c++17 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  "${includes[@]}" "$src/tests/e2e/httpframe/http_frame_fuzz.cpp" "$src/camlink/src/HttpFrameParser.cpp" \
  -o "$build/http_frame_fuzz"
clang++ -std=c++17 -O1 "${includes[@]}" "$src/tests/e2e/httpframe/http_frame_seeds.cpp" -o "$build/http_frame_seeds"
corpus=$build/corpus
rm -rf "$corpus"
mkdir -p "$corpus"
"$build/http_frame_seeds" "$corpus"
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
exec "$build/http_frame_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 "$corpus"
