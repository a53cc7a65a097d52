#!/usr/bin/env bash
# A headless run of the program with the simulated boards on pseudo-terminals: the bus comes up,
# the scripted START and TRIGGER presses reach the logical switches, the closing request arrives.
# Arguments: halbern iobsim datakit scenario work-folder
set -euo pipefail
game=$1 sim=$2 kit=$3 scenario=$4 work=$5
rm -rf "$work"
mkdir -p "$work/bin"
"$kit" --out "$work" >/dev/null
sed -i 's/^NOT_USE_IOB .*/NOT_USE_IOB 0/' "$work/HALBERN.INI"
cp "$game" "$work/bin/"
cd "$work/bin"
"$sim" --bus "$work/bus.link" --sensor "$work/sensor.link" --scenario "$scenario" --record rec.txt --seconds 60 > sim.out 2>&1 &
sim_pid=$!
trap 'kill $sim_pid 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -e "$work/bus.link" ] && break; sleep 0.05; done
# The display drivers' own leaks are not this test's concern.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
rc=0
HB_STATE_DIR="$work/state" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy HB_FRAMES=400 \
  HB_COM2="$work/bus.link" HB_COM1="$work/sensor.link" HB_IO_TRACE=1 ./halbern > game.out 2>&1 || rc=$?
log=LOG/GAMELOG.txt
[ -f "$log" ] || log=game.out
fail() { echo "headless_io_run: $*"; cat "$log"; exit 1; }
# A sanitizer report that involves the cabinet I/O fails the run; others are shown as a note.
if grep -q "Sanitizer" game.out; then
  if grep -qE "#0 .*(soft/game/io/|platform/serial/)" game.out; then
    cat game.out
    fail "sanitizer report in the cabinet I/O"
  fi
  echo "headless_io_run: note: the program exited with $rc and sanitizer reports outside the cabinet I/O:"
  grep "SUMMARY" game.out || true
elif [ "$rc" -ne 0 ]; then
  fail "the program exited with $rc"
fi
grep -q "IOB: bus running, 4 nodes" "$log" || fail "the bus did not come up"
grep -q "I/O: switch 0 down" "$log" || fail "START of player 1 not seen"
grep -q "I/O: switch 0 up" "$log" || fail "START of player 1 not released"
grep -q "I/O: switch 5 down" "$log" || fail "TRIGGER of player 3 not seen"
[ "$(grep -c 'I/O: switch' "$log")" -eq 4 ] || fail "unexpected switch changes"
grep -qx "output 1" rec.txt || fail "the closing request did not reach the main board"
echo "headless_io_run: ok"
