#!/usr/bin/env bash
# A whole run of the game in real time: the board simulator (and for J the online double on
# loopback), the program on a fresh kit tree, the pilot playing through the simulator's command
# FIFO, and the trace checked as it comes (tools/whole_game/check_trace.py), which stops the program
# with a failure naming the stage when a stage passes its budget. An album of captures is left in
# <out>/album.
#   tools/run_whole_game.sh U|J|short [OUT]
#     U      region U offline: the whole route with continues, the service mode, a lost game
#     J      region J online with cards: a game started past the route's end, from the entry
#            straight to the game end (the ranking, the card holders' pad and name, the
#            registrations, the cards written)
#     J-flaky  the same game with the double's flaky scenario (drops, delays, a cut) and player 1's
#            card pulled out while the game end writes it
#     short  region U: one event-mode stage, game over, the service mode, the attract (CI)
#     stage-N  region U: EVENT MODE N, from the stage's start to 600 frames after its boss appears
#            (at most 3600 frames): the whole-game bench's runs
# The kit's attract movie is cut to 10 s for U and J: the runs wait on the attract's cycle (the
# national board, the ranking page), not on the movie.
# Settings: HB_BUILD (build folder, default build/release; WHOLE_HALBERN, WHOLE_IOBSIM and
# WHOLE_DATAKIT name the programs one by one), WHOLE_PLAYERS (default 4), WHOLE_MAX_SECONDS (the
# run's cap), WHOLE_ONLINE_SCENARIO (J: the double's scenario), WHOLE_STAGE_BUDGET (seconds of play
# at 30 frames each a stage may take, default 90), WHOLE_ROUTE_START (U by hand: the games start at
# that route position).
set -euo pipefail
export PYTHONDONTWRITEBYTECODE=1  # nothing written beside the scripts
run=${1:?usage: run_whole_game.sh U|J|short [OUT]}
game_env=()
here=$(cd "$(dirname "$0")/.." && pwd)
build=${HB_BUILD:-$here/build/release}
out=${2:-$build/whole_game/$run}
case $out in /*) ;; *) out=$PWD/$out ;; esac  # the program runs in its own folder
halbern=${WHOLE_HALBERN:-$build/soft/game/halbern}
iobsim=${WHOLE_IOBSIM:-$build/tools/iobsim/iobsim}
datakit=${WHOLE_DATAKIT:-$build/tools/datakit/datakit}
players=${WHOLE_PLAYERS:-4}
case $run in
  U) region=U; plan=win,service,lose; max=${WHOLE_MAX_SECONDS:-2400}; kit_env=(DATAKIT_SETTINGS=ranking-low DATAKIT_MOVIE_SECONDS=10)
     check=(--require-boss) ;;
  J|J-flaky) region=J; plan=one; max=${WHOLE_MAX_SECONDS:-560}; kit_env=(DATAKIT_SETTINGS=ranking-low DATAKIT_ONLINE=1 DATAKIT_MOVIE_SECONDS=10)
     game_env=(HB_ROUTE_START=12); check=(--require-boss) ;;
  short) region=U; plan=one,screen; max=${WHOLE_MAX_SECONDS:-500}; kit_env=(DATAKIT_SETTINGS=ranking-low DATAKIT_EVENT_MODE=1)
     check=() ;;
  stage-[0-9]*) region=U; plan=one; max=${WHOLE_MAX_SECONDS:-300}
     kit_env=(DATAKIT_SETTINGS=ranking-low DATAKIT_EVENT_MODE=${run#stage-}); check=() ;;
  *) echo "run_whole_game: U, J, short or stage-N, not $run" >&2; exit 2 ;;
esac
[ "$run" = U ] && [ -n "${WHOLE_ROUTE_START:-}" ] && game_env=(HB_ROUTE_START="$WHOLE_ROUTE_START")
for f in "$halbern" "$iobsim" "$datakit"; do
  [ -x "$f" ] || { echo "run_whole_game: $f is not built" >&2; exit 2; }
done

rm -rf "$out"
mkdir -p "$out/bin" "$out/png"
state=$out/state
env HB_STATE_DIR="$state" HB_REGION=$region "${kit_env[@]}" "$datakit" --out "$out" > "$out/datakit.txt" 2>&1 ||
  { cat "$out/datakit.txt"; exit 1; }
sed -i 's/^NOT_USE_IOB 1/NOT_USE_IOB 0/' "$out/HALBERN.INI"
cp "$halbern" "$out/bin/halbern"
settings=$(find "$state" -name 'GxJ420.CFG' | head -n 1)
settings_pair=$(find "$state" -name 'GxJ42[01].CFG' | sort | paste -sd, -)

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2> /dev/null || true; done
  for p in "${pids[@]}"; do
    if kill -0 "$p" 2> /dev/null; then wait "$p" 2> /dev/null || true; fi
  done
  rm -f "$out/commands.fifo"
}
trap cleanup EXIT

mkfifo "$out/commands.fifo"
"$iobsim" --bus "$out/bus.link" --sensor "$out/sensor.link" --commands "$out/commands.fifo" \
  --record "$out/rec.txt" --seconds $((max + 60)) > "$out/sim.txt" 2>&1 &
pids+=($!)
for _ in $(seq 200); do
  [ -e "$out/bus.link" ] && [ -e "$out/sensor.link" ] && break
  sleep 0.05
done
[ -e "$out/bus.link" ] || { cat "$out/sim.txt"; echo "run_whole_game: the simulator did not start" >&2; exit 1; }

online=()
pilot_extra=()
if [ "${run%%-*}" = J ]; then
  scenario=$here/tests/tools/onlinesim/scenarios/default.json
  [ "$run" = J-flaky ] && scenario=$here/tests/whole_game/flaky_game.json
  scenario=${WHOLE_ONLINE_SCENARIO:-$scenario}
  key=$here/tests/tools/onlinesim/cipher_key.hex
  python3 "$here/tools/onlinesim/onlinesim.py" --key-file "$key" --scenario "$scenario" \
    --record "$out/online.jsonl" --state "$out/online_state.txt" > "$out/online.txt" 2>&1 &
  pids+=($!)
  port=
  for _ in $(seq 200); do
    port=$(sed -n 's/^onlinesim: listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$out/online.txt" | head -n 1)
    [ -n "$port" ] && break
    sleep 0.05
  done
  [ -n "$port" ] || { cat "$out/online.txt"; echo "run_whole_game: the online double did not start" >&2; exit 1; }
  online=(HB_NET_ADAPTERS="$out/net/adapters.txt" HB_LUDNET_KEY_FILE="$key" HB_LUDNET_DIRECTORY_HOST=127.0.0.1
          HB_LUDNET_DIRECTORY_PORT="$port" HB_NVRAM_DIR="$state/nvram")
  # The cards at the entry: a new card for player 1, a used one for player 2.
  printf 'card insert 3 %s\ncard insert 2 %s\ncard save 3 %s\ncard save 2 %s\n' "$out/cards/new.bin" \
    "$out/cards/used.bin" "$out/card3_written.bin" "$out/card2_written.bin" > "$out/cards.scn"
  [ "$run" = J-flaky ] && echo "card remove_on_write 3" >> "$out/cards.scn"
  cards="new=$out/card3_written.bin,used=$out/card2_written.bin"
  if [ "$run" = J-flaky ]; then  # the new card is pulled out mid-write: its error, not its image
    cards="used=$out/card2_written.bin"
    check+=(--card-pulled 3)
  fi
  check+=(--cards "$cards" --online-state "$out/online_state.txt")
  pilot_extra=(--coins-after-board)  # the attract shows the national board first
fi

# Frames: the run's cap at 30 frames/s with a margin; a capture every 60th frame (the warning page
# and the stage results last a few seconds; the album takes one pair inside each moment).
frames=$(((max + 60) * 30))
captures=$(seq -s, 60 60 "$frames")
(cd "$out/bin" && exec env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy HB_STATE_DIR="$state" \
  HB_FRAMES=$frames HB_COM2="$out/bus.link" HB_COM1="$out/sensor.link" HB_REGION=$region HB_SEED=1 \
  HB_TRACE_FLOW=1 HB_TRACE_STAGE=1 HB_TRACE_FRAMES=1 HB_CAPTURE="$out/png" HB_CAPTURE_AT="$captures" \
  "${online[@]}" "${game_env[@]}" ./halbern > "$out/game.txt" 2>&1) &
game=$!
pids+=($game)

if [ "${run%%-*}" = J ]; then
  # Cards lie in the mouths from the start; the simulator takes the lines from the FIFO.
  cat "$out/cards.scn" > "$out/commands.fifo"
fi
python3 "$here/tools/whole_game/pilot.py" --log "$out/bin/LOG/GAMELOG.txt" --commands "$out/commands.fifo" \
  --settings "$settings" --plan $plan --players "$players" --region $region --sim-record "$out/rec.txt" \
  "${pilot_extra[@]}" > "$out/pilot.txt" 2>&1 &
pids+=($!)

status=0
python3 "$here/tools/whole_game/check_trace.py" --log "$out/bin/LOG/GAMELOG.txt" --pilot "$out/pilot.txt" \
  --pid $game --run "${run%%-*}" --region $region --budget "${WHOLE_STAGE_BUDGET:-90}" --max-seconds "$max" --captures "$out/png" --album "$out/album" --settings "$settings_pair" "${check[@]}" \
  | tee "$out/check.txt" || status=1
grep -q '^FAILURE' "$out/check.txt" && status=1
wait $game 2> /dev/null || true
if grep -E -n 'ERROR: (Address|Leak)Sanitizer|runtime error:|WARNING: ThreadSanitizer' "$out/game.txt" \
    "$out/bin/LOG/GAMELOG.txt" > "$out/sanitizer.txt" 2> /dev/null; then
  echo "FAILURE: sanitizer reports (the first of them):"
  head -n 20 "$out/sanitizer.txt"
  status=1
fi
echo "run_whole_game: $run $([ $status = 0 ] && echo passed || echo FAILED); trace in $out/bin/LOG/GAMELOG.txt, album in $out/album"
# The failures again, last: a log cut in the middle keeps its end.
[ $status = 0 ] || grep -h '^FAILURE' "$out/check.txt" 2> /dev/null | tail -n 5 || true
exit $status
