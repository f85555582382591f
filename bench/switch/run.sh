#!/usr/bin/env bash
# Prints one line per round: "switching books round <n>: ... MiB tree, ... MiB anonymous (mean of 10 opens)".
# Needs the bench books (bench/books, and the MOBI books bench/mobi/run.sh writes).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
out=$build/bench-switch
mkdir -p "$out"
rm -f "$out/result.txt"
BUILD_DIR=$build LUMETRA_BENCH_BOOKS="$(realpath "$build/bench-books")" LUMETRA_BENCH_RESULT="$out/result.txt" \
  npx vitest run -c bench/switch/vitest.config.ts --reporter=dot >/dev/null
cat "$out/result.txt"
