#!/usr/bin/env bash
# Prints one line: "mobi scroll handling: median <ms> ms, worst <ms> ms per event ..." on the big
# bench book that bench/mobi/run.sh writes.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
out=$build/bench-mobi
mkdir -p "$out"
rm -f "$out/scroll.txt"
BUILD_DIR=$build LUMETRA_BENCH_BOOK="$(realpath "$build/bench-books/images.mobi")" LUMETRA_BENCH_RESULT="$out/scroll.txt" \
  npx vitest run -c bench/mobi/scroll.vitest.config.ts --reporter=dot >/dev/null
cat "$out/scroll.txt"
