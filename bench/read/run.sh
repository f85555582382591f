#!/usr/bin/env bash
# Prints one line per file size:
#   "read <N> MB: page <MB/s>, read() <MB/s>, ratio <x>"
# (MB = 2^20 bytes; ratio = page rate / read() rate).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
out=$build/bench-read
mkdir -p "$out"
cc -O2 -Wall -Wextra -o "$out/plain_read" bench/read/plain_read.c
rm -f "$out/result.txt"
BUILD_DIR=$build LUMETRA_PLAIN_READ="$out/plain_read" LUMETRA_BENCH_RESULT="$out/result.txt" \
  npx vitest run -c bench/read/vitest.config.ts --reporter=dot >/dev/null
cat "$out/result.txt"
