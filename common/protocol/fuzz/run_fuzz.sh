#!/usr/bin/env bash
# Seeds a corpus with one datagram of every request and every answer at its
# size and fuzzes one datagram target for a bounded time (tests/support/run_fuzz.sh
# builds it).
#   run_fuzz.sh SOURCE_DIR BUILD_DIR SECONDS [TARGET [MAX_LEN]]   (datagram_fuzz, 33300)
set -euo pipefail
src=$1 build=$2 seconds=${3:-60} target=${4:-datagram_fuzz} maxlen=${5:-33300}
seeds=$build-seeds/datagram
mkdir -p "$seeds"
/usr/bin/python3 - "$seeds" <<'PY'
import os, struct, sys
requests = {1: 516, 2: 260, 3: 4, 10: 4, 11: 4, 12: 4, 13: 4, 50: 272, 51: 8, 52: 560, 53: 200, 54: 272,
            55: 12, 56: 592, 57: 592, 70: 268, 71: 296, 73: 8, 74: 16, 80: 4, 81: 4, 82: 1044, 90: 4,
            91: 4, 92: 4, 93: 12, 94: 4, 95: 520, 96: 4, 97: 4}
answers = {93: 12, 99: 772, 100: 4, 101: 4, 105: 4, 106: 8, 107: 8, 110: 8, 111: 8, 112: 12, 120: 12,
           121: 40, 122: 272, 124: 8, 130: 260, 131: 4, 150: 8, 151: 8, 152: 8, 153: 8, 154: 8, 160: 8,
           170: 33300, 171: 1100, 172: 588, 173: 8, 174: 520, 175: 516}
for kind, table in (("request", requests), ("answer", answers)):
    for code, size in table.items():
        with open(os.path.join(sys.argv[1], "%s-%d" % (kind, code)), "wb") as f:
            f.write(struct.pack("<i", code) + b"\0" * (size - 4))
PY
exec "$src/tests/support/run_fuzz.sh" "$src" "$build" "$target" "$seconds" "$build/$target-corpus" "$seeds" \
  -- -max_len="$maxlen"
