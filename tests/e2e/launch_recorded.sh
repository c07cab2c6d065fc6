#!/bin/sh
# Started by WebKitWebDriver as the "browser": runs the application, records its process id and,
# when it ends, its exit code (the driver itself never reports them).
"$CVL_EXE" "$@" &
pid=$!
echo "$pid" > "$CVL_RECORD_DIR/pid"
wait "$pid"
echo "$?" > "$CVL_RECORD_DIR/rc"
