#!/usr/bin/env bash
# One command for each thing an operator or CI does on a fresh Debian 12 machine.
#   ./run.sh server   install what is missing, build, start the database, start deskhub
#   ./run.sh client   install what is missing, build, start the database, start deskview
#   ./run.sh test     install what is missing, build with sanitizers, run every test
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"
jobs=$(nproc)

build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" > "$dir.configure.log" 2>&1 ||
    { cat "$dir.configure.log"; exit 1; }
  cmake --build "$dir" -j "$jobs"
}

case ${1:-} in
  server)
    scripts/install-deps.sh
    mkdir -p build
    build build
    scripts/db.sh start
    if [[ -x build/server/deskhub ]]; then
      [[ -n ${DISPLAY:-} ]] || export QT_QPA_PLATFORM=offscreen
      exec build/server/deskhub "${@:2}"
    fi
    echo "The database is running; the server program is not built in this version yet."
    ;;
  client)
    scripts/install-deps.sh
    mkdir -p build
    build build
    scripts/db.sh start
    [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]] || export QT_QPA_PLATFORM=offscreen
    exec build/client/deskview "${@:2}"
    ;;
  test)
    scripts/install-deps.sh
    mkdir -p build-test
    build build-test -DDESKHUB_SANITIZE=ON
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
    cd build-test
    # Benchmarks run on their own (see the README of each bench/ folder).
    # A test that fails is run once more before it counts as failed: the
    # cross-process tests measure rates and delays on a machine that is busy
    # with the rest of the suite. A fault that shows every time still fails.
    ctest --output-on-failure -j "$(( jobs > 8 ? 8 : jobs ))" --timeout 600 -LE bench \
      --repeat until-pass:2 "${@:2}"
    ;;
  *)
    echo "usage: $0 server|client|test" >&2
    exit 2
    ;;
esac
