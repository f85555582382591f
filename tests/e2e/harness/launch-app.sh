#!/usr/bin/env bash
# Started by WebKitWebDriver in place of the app: runs it in a process group of its
# own (its web and network processes join it), records the group's id and how the
# app ended.
setsid "$LUMETRA_E2E_APP" "$@" 2>"$LUMETRA_E2E_RUN/stderr.log" &
echo $! >"$LUMETRA_E2E_RUN/pid"
wait $!
echo $? >"$LUMETRA_E2E_RUN/exit-code"
