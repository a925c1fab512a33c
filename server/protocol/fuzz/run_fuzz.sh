#!/usr/bin/env bash
# Seeds a corpus with one datagram of every request at its size and fuzzes the
# datagram decoder for a bounded time (tests/support/run_fuzz.sh builds it).
#   run_fuzz.sh SOURCE_DIR BUILD_DIR SECONDS
set -euo pipefail
src=$1 build=$2 seconds=${3:-60}
seeds=$build-seeds/datagram
mkdir -p "$seeds"
/usr/bin/python3 - "$seeds" <<'PY'
import os, struct, sys
sizes = {1: 516, 2: 260, 3: 4, 10: 4, 11: 4, 12: 4, 13: 4, 50: 272, 51: 8, 52: 560, 53: 200, 54: 272,
         55: 12, 56: 592, 57: 592, 70: 268, 71: 296, 73: 8, 74: 16, 80: 4, 81: 4, 82: 1044, 90: 4,
         91: 4, 92: 4, 93: 12, 94: 4, 95: 520, 96: 4, 97: 4}
for code, size in sizes.items():
    with open(os.path.join(sys.argv[1], "seed-%d" % code), "wb") as f:
        f.write(struct.pack("<i", code) + b"\0" * (size - 4))
PY
exec "$src/tests/support/run_fuzz.sh" "$src" "$build" datagram_fuzz "$seconds" "$build/datagram-corpus" "$seeds" \
  -- -max_len=4096
