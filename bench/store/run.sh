#!/usr/bin/env bash
# Prints the store rows: start-up to the last book's page and one position save,
# with a store of 10,000 books and one near the store's 64 MiB limit:
#   "store start-up, <store>: <ms> ms to the last book's page (median of <n>)"
#   "store position save, <store>: <ms> ms from the page turn to the file, page stalled <ms> ms at most"
# LUMETRA_BENCH_BINARY: another automation build to measure (an older one, to compare).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
out=$build/bench-store
mkdir -p "$out"
rm -f "$out/result.txt"
BUILD_DIR=$build LUMETRA_BENCH_RESULT="$out/result.txt" \
  npx vitest run -c bench/store/vitest.config.ts --reporter=dot >/dev/null
cat "$out/result.txt"
