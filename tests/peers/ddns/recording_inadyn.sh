#!/bin/sh
# Stands in for inadyn: "--check-config" succeeds; any other call appends
# "start <pid> <arguments>" to $RECORDING_INADYN_LOG, waits until it is ended
# and appends "end <pid>".
[ "$1" = "--check-config" ] && exit 0
echo "start $$ $*" >> "$RECORDING_INADYN_LOG"
trap 'echo "end $$" >> "$RECORDING_INADYN_LOG"; exit 0' TERM INT
while :; do sleep 1 & wait $!; done
