#!/usr/bin/env bash
# Started by WebKitWebDriver in place of the app: runs it and records its process id
# and how it ended.
"$LUMETRA_E2E_APP" "$@" 2>"$LUMETRA_E2E_RUN/stderr.log" &
echo $! >"$LUMETRA_E2E_RUN/pid"
wait $!
echo $? >"$LUMETRA_E2E_RUN/exit-code"
