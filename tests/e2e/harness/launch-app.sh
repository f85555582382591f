#!/usr/bin/env bash
# Started by WebKitWebDriver in place of the app: runs it and records how it ended.
"$LUMETRA_E2E_APP" "$@" 2>"$LUMETRA_E2E_RUN/stderr.log"
echo $? >"$LUMETRA_E2E_RUN/exit-code"
