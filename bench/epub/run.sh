#!/usr/bin/env bash
# Prints one line: "epub percentage, N runs: median <s> s from launch, <s> s after the first page".
# The book (1,255 spine items) is made once into the build folder by make-long-epub.py (pandoc).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
out=$build/bench-epub
mkdir -p "$out"
if [[ ! -f $out/long.epub ]] && ! command -v pandoc >/dev/null; then
  if [[ $(id -u) -eq 0 ]]; then sudo=(); else sudo=(sudo); fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends pandoc
fi
rm -f "$out/result.txt"
BUILD_DIR=$build LUMETRA_BENCH_RESULT="$out/result.txt" \
  npx vitest run -c bench/epub/vitest.config.ts --reporter=dot >/dev/null
cat "$out/result.txt"
