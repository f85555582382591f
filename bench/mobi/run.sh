#!/usr/bin/env bash
# Prints one line: "mobi open: ours <ms> ms, libmobi <ms> ms, ratio <x>".
set -euo pipefail
cd "$(dirname "$0")/../.."
result=${BUILD_DIR:-build}/bench-mobi/result.txt
rm -f "$result"
npx vitest run -c bench/mobi/vitest.config.ts --reporter=dot >/dev/null
cat "$result"
