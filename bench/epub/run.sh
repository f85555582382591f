#!/usr/bin/env bash
# Prints one line: "epub percentage: <s> s after the page started, ..." for the bench Bible.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
out=$build/bench-epub
mkdir -p "$out"
rm -f "$out/result.txt"
BUILD_DIR=$build LUMETRA_BENCH_BOOK="$(realpath "$build/bench-books/bible.epub")" LUMETRA_BENCH_RESULT="$out/result.txt" \
  npx vitest run -c bench/epub/vitest.config.ts --reporter=dot >/dev/null
cat "$out/result.txt"
