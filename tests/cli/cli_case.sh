#!/bin/sh
# One command-line case: runs the game with ARGS and checks the exit code and
# that standard error is exactly one line holding TEXT.
#   cli_case.sh EXE WANT_RC TEXT ARGS...
exe="$1"; want="$2"; text="$3"; shift 3
err=$("$exe" "$@" 2>&1 >/dev/null </dev/null)
rc=$?
lines=$(printf '%s\n' "$err" | wc -l)
if [ "$rc" -ne "$want" ]; then echo "exit $rc, wanted $want: $err"; exit 1; fi
if [ "$lines" -ne 1 ]; then echo "wanted one line, got $lines: $err"; exit 1; fi
case "$err" in *"$text"*) ;; *) echo "wanted '$text' in: $err"; exit 1 ;; esac
