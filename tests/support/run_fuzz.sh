#!/usr/bin/env bash
# Builds one libFuzzer target with clang in a fuzz build folder of its own and
# fuzzes a corpus for a bounded time. Several bounded fuzz tests share one
# folder: the configure and build run one at a time under a lock.
#
#   run_fuzz.sh SOURCE_DIR BUILD_DIR TARGET SECONDS CORPUS_DIR [SEED_DIR...] [-- FUZZER_ARGS...]
#
# The seed folders' files are copied into the corpus first.
set -euo pipefail
src=$1 build=$2 target=$3 seconds=$4 corpus=$5
shift 5
seeds=()
while [[ $# -gt 0 && $1 != "--" ]]; do seeds+=("$1"); shift; done
[[ $# -gt 0 ]] && shift
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
mkdir -p "$(dirname "$build")"
{
  flock 9
  if [[ ! -f $build/build.ninja ]]; then
    cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DDESKHUB_FUZZ=ON \
      -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
      > "$build.configure.log" 2>&1 || { tail -30 "$build.configure.log"; exit 1; }
  fi
  cmake --build "$build" --target "$target" > "$build.$target.log" 2>&1 || { tail -40 "$build.$target.log"; exit 1; }
} 9>"$build.lock"
binary=$(find "$build" -name "$target" -type f -perm -u+x -print -quit)
[[ -n $binary ]] || { echo "no $target in $build"; exit 1; }
mkdir -p "$corpus"
for dir in "${seeds[@]}"; do cp -n "$dir"/* "$corpus"/ 2>/dev/null || true; done
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
exec "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$@" "$corpus"
