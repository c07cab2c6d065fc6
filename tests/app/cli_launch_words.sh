#!/usr/bin/env bash
# The launch words of the real executable: stdout bytes, stderr and exit codes.
set -u
exe=$1
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
export XDG_DATA_HOME=$tmp/data XDG_CONFIG_HOME=$tmp/config XDG_RUNTIME_DIR=$tmp/run
mkdir -p "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY
failures=0
check() { # name expected actual
  if [ "$2" != "$3" ]; then echo "FAIL $1: expected [$2] got [$3]"; failures=$((failures+1)); fi
}
run() { "$exe" "$@" >"$tmp/out" 2>"$tmp/err"; echo $?; }

for w in -h --help help; do
  code=$(run "$w" extra args)
  check "$w exit" 0 "$code"
  check "$w bytes" 593 "$(wc -c <"$tmp/out")"
  check "$w first line" "Corvalinth Screen Capture 1.7.0 — modo CLI" "$(head -1 "$tmp/out")"
  check "$w stderr" "" "$(cat "$tmp/err")"
done
h1=$(sha256sum <"$tmp/out")
"$exe" -h >"$tmp/out2"; check "help same bytes" "$h1" "$(sha256sum <"$tmp/out2")"

for w in -V --version; do
  code=$(run "$w")
  check "$w exit" 0 "$code"
  check "$w bytes" "$(printf '1.7.0\n' | od -c)" "$(od -c <"$tmp/out")"
done

code=$(run capture --out)
check "--out missing exit" 1 "$code"
check "--out missing err" "error: --out requiere una ruta" "$(cat "$tmp/err")"
check "--out missing stdout" "" "$(cat "$tmp/out")"

code=$(run capture -x)
check "unknown exit" 1 "$code"
check "unknown err" "error: argumento desconocido: -x" "$(cat "$tmp/err")"

# Without a display the capture fails cleanly.
code=$(run capture)
check "no display exit" 1 "$code"
case "$(cat "$tmp/err")" in "error: captura: "*) ;; *) echo "FAIL no display err: $(cat "$tmp/err")"; failures=$((failures+1));; esac
check "no display stdout" "" "$(cat "$tmp/out")"

# Other letter cases are not launch words: they start the windowed mode (which needs a display
# here), so nothing is printed on stdout.
for w in Help -v Capture; do
  code=$(run "$w")
  check "$w stdout" "" "$(cat "$tmp/out")"
  [ "$code" = 0 ] && { echo "FAIL $w should not exit 0 without a display"; failures=$((failures+1)); }
done
exit $failures
