#!/usr/bin/env bash
# A headless run of the program with the simulated boards on pseudo-terminals: the bus comes up,
# the scripted START and TRIGGER presses reach the logical switches, the closing request arrives.
# Arguments: halbern iobsim datakit work-folder
set -euo pipefail
game=$1 sim=$2 kit=$3 work=$4
rm -rf "$work"
mkdir -p "$work/bin"
"$kit" --out "$work" >/dev/null
sed -i 's/^NOT_USE_IOB .*/NOT_USE_IOB 0/' "$work/HALBERN.INI"
cp "$game" "$work/bin/"
cd "$work/bin"
printf 'at 500 press start0\nat 900 release start0\nat 1500 press trigger2\nat 1800 release trigger2\n' > io.scn
"$sim" --bus "$work/bus.link" --sensor "$work/sensor.link" --scenario io.scn --record rec.txt --seconds 60 > sim.out 2>&1 &
sim_pid=$!
trap 'kill $sim_pid 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -e "$work/bus.link" ] && break; sleep 0.05; done
ASAN_OPTIONS=detect_leaks=0 HB_STATE_DIR="$work/state" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy HB_FRAMES=400 \
  HB_COM2="$work/bus.link" HB_COM1="$work/sensor.link" HB_IO_TRACE=1 ./halbern > game.out 2>&1
log=LOG/GAMELOG.txt
[ -f "$log" ] || log=game.out
fail() { echo "headless_io_run: $*"; cat "$log"; exit 1; }
grep -q "IOB: bus running, 4 nodes" "$log" || fail "the bus did not come up"
grep -q "I/O: switch 0 down" "$log" || fail "START of player 1 not seen"
grep -q "I/O: switch 0 up" "$log" || fail "START of player 1 not released"
grep -q "I/O: switch 5 down" "$log" || fail "TRIGGER of player 3 not seen"
[ "$(grep -c 'I/O: switch' "$log")" -eq 4 ] || fail "unexpected switch changes"
grep -qx "output 1" rec.txt || fail "the closing request did not reach the main board"
echo "headless_io_run: ok"
