#!/bin/sh
# Runs the recording launcher in a private mount namespace in which the folder named by
# $CVL_READONLY is a read-only bind mount of itself (as root, permission bits alone stop no
# write). With --probe, only tells whether such a namespace can be made here.
here=$(dirname "$0")
if [ "$1" = "--probe" ]; then
  exec unshare -m sh -c 'mount --bind "$CVL_READONLY" "$CVL_READONLY" && mount -o remount,bind,ro "$CVL_READONLY" "$CVL_READONLY"'
fi
exec unshare -m sh -c 'mount --bind "$CVL_READONLY" "$CVL_READONLY" && mount -o remount,bind,ro "$CVL_READONLY" "$CVL_READONLY" && exec "$@"' \
  sh "$here/../e2e/launch_recorded.sh" "$@"
