#!/usr/bin/env bash
# Prints one line: opening and switching away from a book whose chapter list has 100,000
# entries, against the same book with a 10-entry list.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
out=$build/bench-toc
mkdir -p "$out"
rm -f "$out/result.txt"
BUILD_DIR=$build LUMETRA_BENCH_RESULT="$out/result.txt" npx vitest run -c bench/toc/vitest.config.ts --reporter=dot >/dev/null
cat "$out/result.txt"
