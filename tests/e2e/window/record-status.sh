#!/usr/bin/env bash
# Stands in for the program where the driver starts it, so a test can read the exit status.
"$OMBRISK_BINARY" "$@"
status=$?
[ -n "${OMBRISK_STATUS_FILE:-}" ] && echo "$status" >"$OMBRISK_STATUS_FILE"
exit "$status"
