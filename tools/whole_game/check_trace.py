#!/usr/bin/env python3
"""Checks a whole run's trace as it comes: the game flow's states, the test mode's lines, the boss
and card lines arrive in the order a run of this kind must show; every stage ends within its
budget (seconds of play at 30 frames/s, counted in the game's frames: a loaded machine runs the
game slower, not its stages longer); a game meant to end is over soon after the pilot falls silent. On a failure the program is
stopped and the failure named (with the stage); once the order is complete the program is asked
to close. Afterwards: the leak check on the POOLS lines and the album of captures.

  check_trace.py --log GAMELOG --pilot PILOTLOG --pid PID --run short|U|J|stage [--captures DIR --album DIR]

Exit status 0 when the run showed everything in order, 1 with the failures on standard output.
"""
import argparse
import os
import re
import shutil
import signal
import sys
import time

import card_decode
from trace_lines import FLOW_RE, FRAME_RE, PILOT_AGE, PILOT_NAMES, RANKED_RE, RANKS_IN_RE, LogTail

POOLS_RE = re.compile(r"^POOLS f=(\d+) (.*)$")
BOSS_RE = re.compile(r"stage: BOSS ")
CARD_RE = re.compile(r"^CARD slot (\d+) (\w+) (-?\d+)")
ONLINE_RE = re.compile(r"^ONLINE (\w+) (-?\d+)")
# The cards of the J run: slot -> (fixture, the recognition's result code: 3 new, 4 used).
J_CARDS = {3: ("new", 3), 2: ("used", 4)}
USED_CARD_NAME, USED_CARD_PLAYS = [0x11, 0x22, 0x33, 0x44, 0x55], 12  # the kit's used card
KANA_TEXT = {0: "\u30a2", 1: "\u30a4", 2: "\u30a6"}  # the kana grid's first codes
FPS = 30  # the game's frame rate: budgets in seconds of play are this many frames a second
COIN_IN_RE = re.compile(r"^coin: (\d+) in")
SET_RE = re.compile(r"stage: set (\S+) of stage (-?\d+): (\d+) placements, (\d+) of a boss")

# The order of events a run must show; each entry is an event name, "name*" may repeat, "?name" may
# be missing. Event names: top0 warning attract credits game entry intro stage stage_result continue
# game_result game_over game_end test, "TEST ..." texts, boss, card_recognize, card_write, card_eject.
ORDERS = {
    # Boot, attract, coins, one event-mode stage, game over, the service mode, the attract again.
    "short": ["top0", "warning", "attract", "credits", "game", "entry", "intro", "stage", "stage_result",
              "game_over", "top0", "attract", "test", "TEST open 1 SCREEN CHECK", "TEST close 1",
              "TEST open 24 GAME MODE", "TEST leave", "top0", "attract"],
    # The whole route (with continues when a life is lost) to the ending, the team name in the ranking and on the
    # attract's ranking page, the service mode; then a game without continues, silent after its first
    # stage, to its game over and the attract.
    "U": ["top0", "warning", "attract", "credits", "game", "entry", "intro", "stage", "boss", "stage_result",
          "?continue", "game_result", "name_entered", "game_end", "top0", "attract", "ranking_page", "test",
          "TEST open 8 COIN OPTIONS", "TEST save COIN OPTIONS 1", "TEST open 1 SCREEN CHECK", "TEST open 24 GAME MODE",
          "TEST leave", "top0", "attract", "credits", "game", "entry", "stage", "stage_result", "game_result",
          "?name_entered", "game_over", "attract"],
    # The bench: one event-mode stage from its start to 600 frames after its boss appears (at most
    # 3600 frames, or the stage's end); "stage_done" is the checker's own mark.
    "stage": ["top0", "warning", "attract", "credits", "game", "entry", "intro", "stage", "stage_done"],
    # Online with cards: the national board in the attract, the entry recognises a new and a used
    # card, the game result straight after (a game started past the route's end), the team name,
    # the game end's card holders' pad and name grid, the cards written and ejected.
    "J": ["top0", "warning", "attract", "online", "national_board", "credits", "game", "entry", "cards_new_used",
          "game_result", "name_entered", "game_end", "card_write", "card_eject", "top0", "attract"],
}
# The settings pair around the COIN OPTIONS save: copies taken when the screen opens, compared when
# it closes; only the coin options' bytes and the options section's CRC may differ, beside the
# save time every save stamps (the load takes the newer copy by it) and its section's CRC.
SETTINGS_SNAPSHOT, SETTINGS_COMPARE = "TEST open 8 COIN OPTIONS", "TEST close 8"
COIN_OPTIONS_BYTES = set(range(4092, 4104)) | {4228, 4229} | set(range(3736, 3740)) | {3776, 3777}

# Moments of the album: event name -> frames after it that the picture is taken from.
ALBUM = [("warning", 0), ("movie", 60), ("attract_page", 30), ("national_board", 30), ("credits", 0),
         ("entry", 240), ("intro", 0), ("stage", 150), ("boss", 30), ("stage_result", 60), ("continue", 0),
         ("game_over", 0), ("game_result", 60), ("name_entry", 90), ("ranking_page", 30), ("game_end", 60),
         ("TEST enter", 30),
         ("TEST open 8 COIN OPTIONS", 15), ("TEST open 1 SCREEN CHECK", 15)]
# Stages pictured with the HUD: the first three.
STAGE_SHOTS = 3


# The events that end a moment of the album (the game flow's states and screens).
FLOW_EVENTS = {"top0", "warning", "attract", "game", "test", "entry", "intro", "stage", "stage_result",
               "game_result", "game_over", "game_end", "movie", "attract_page", "ranking_page", "national_board"}


def album_pick(frames, start, after, end):
    """The capture of a moment from `start` to `end` (None: open): the first one `after` frames
    in, else the first inside the moment (a short screen); None when no capture falls inside."""
    inside = [f for f in frames if f >= start and (end is None or f < end)]
    later = [f for f in inside if f >= start + after]
    return (later or inside or [None])[0]


class Run:
    def __init__(self, args):
        self.args = args
        self.order = ORDERS[args.run]
        self.at = 0                 # next entry of the order
        self.failures = []
        self.frame = 0              # the last FRAME line's frame
        self.events = []            # (name, frame, time)
        self.top = self.sub = None
        self.stage = -1
        self.stage_start = None     # (stage, time, frame) while a stage runs
        self.stage_bosses = set()
        self.set_bosses = {}        # stage -> boss placements its enemy set holds
        self.recognized = {}        # card slot -> the recognition's result
        self.card_writes = {}       # card slot -> the write results
        self.coins_in = 0           # coins the game counted in
        self.in_game = False
        self.silent_at = None       # the frame the pilot fell silent at
        self.pools = []
        self.works = []
        self.settings_before = None  # the settings pair's bytes when COIN OPTIONS opened
        self.stage_frame = None     # the bench: the frame its stage started, and its boss appeared
        self.boss_frame = None
        self.log = LogTail(args.log)
        self.pilot = LogTail(args.pilot)

    def fail(self, why):
        self.failures.append(why)
        print("FAIL " + why, flush=True)

    def settings_files(self):
        return [p for p in self.args.settings.split(",") if p]

    def read_settings(self):
        out = []
        for p in self.settings_files():
            try:
                with open(p, "rb") as f:
                    out.append(f.read())
            except OSError:
                out.append(b"")
        return out

    def check_settings_save(self):
        after = self.read_settings()
        for path, old, new in zip(self.settings_files(), self.settings_before, after):
            if len(old) != len(new) or not new:
                self.fail("%s changed its size at the COIN OPTIONS save" % os.path.basename(path))
                continue
            changed = [i for i in range(len(new)) if old[i] != new[i]]
            stray = [i for i in changed if i not in COIN_OPTIONS_BYTES]
            if not changed:
                self.fail("%s did not change at the COIN OPTIONS save" % os.path.basename(path))
            elif stray:
                self.fail("%s changed outside the coin options at the save: bytes %s" %
                          (os.path.basename(path), ",".join(str(i) for i in stray[:8])))
            else:
                print("SETTINGS %s: bytes %s changed" % (os.path.basename(path), ",".join(str(i) for i in changed)),
                      flush=True)

    def event(self, name, now):
        self.events.append((name, self.frame, now))
        if self.settings_files() and name == SETTINGS_SNAPSHOT:
            self.settings_before = self.read_settings()
        if self.settings_files() and name == SETTINGS_COMPARE and self.settings_before is not None:
            self.check_settings_save()
            self.settings_before = None
        if self.args.verbose:
            print("EVENT %s frame %d" % (name, self.frame), flush=True)
        # An optional event ("?name") is passed over when the event after it comes instead.
        if (self.at + 1 < len(self.order) and self.order[self.at].startswith("?")
                and self.order[self.at][1:] != name and self.order[self.at + 1] == name):
            print("ORDER %d/%d %s missing (allowed)" % (self.at + 1, len(self.order), self.order[self.at][1:]),
                  flush=True)
            self.at += 1
        if self.at < len(self.order) and self.order[self.at].lstrip("?") == name:
            self.at += 1
            print("ORDER %d/%d %s (frame %d)" % (self.at, len(self.order), name, self.frame), flush=True)

    def on_flow(self, m, now):
        top, sub, stage, credits = int(m.group(2)), int(m.group(3)), int(m.group(5)), int(m.group(10))
        if top != self.top:
            names = {0: "top0", 2: "warning", 3: "attract", 4: "game", 5: "test"}
            if top in names:
                self.event(names[top], now)
        if top == 3 and credits > 0 and not self.seen_since("credits", "attract"):
            self.event("credits", now)
        if top == 4 and (sub != self.sub or top != self.top):
            names = {1: "entry", 3: "intro", 4: "stage", 5: "stage_result", 6: "game_result", 7: "game_over",
                     8: "game_end"}
            if sub in names:
                self.event(names[sub], now)
            if sub == 4:
                self.stage_start = (stage, now, self.frame)
                self.stage_bosses = set()
                if self.stage_frame is None:
                    self.stage_frame = self.frame
            elif self.sub == 4 and self.stage_start:
                took = now - self.stage_start[1]
                st = self.stage_start[0]
                played = (self.frame - self.stage_start[2]) / FPS
                # A stage whose set holds no boss (the kit has none there yet) needs no BOSS line.
                has_boss = self.set_bosses.get(st, 1) > 0
                print("STAGE %d ended after %.1f s of play (%.1f s real)%s" % (st, played, took, "" if self.stage_bosses else
                      " (no BOSS line)" if has_boss else " (its set holds no boss)"), flush=True)
                if self.args.require_boss and has_boss and not self.stage_bosses:
                    self.fail("stage %d ended without reaching its boss" % st)
                self.stage_start = None
        slots = m.group(7)
        if top == 4 and "3" in slots and not self.seen_since("continue", "game"):
            self.event("continue", now)
        if top == 3 and (sub != self.sub or top != self.top):
            names = {6: "movie", 9: "attract_page", 11: "attract_page", 12: "ranking_page", 14: "national_board"}
            if sub in names:
                self.event(names[sub], now)
        if top != 4 and self.top == 4:
            self.silent_at = None
            self.stage_start = None
        self.top, self.sub, self.stage = top, sub, stage

    def last(self, name):
        for e in reversed(self.events):
            if e[0] == name:
                return e[1]
        return -1

    def seen_since(self, name, since):
        """An event `name` after the last `since`."""
        for e in reversed(self.events):
            if e[0] == name:
                return True
            if e[0] == since:
                return False
        return False

    def on_line(self, line, now):
        m = FRAME_RE.match(line)
        if m:
            self.frame = int(m.group(1))
            self.works.append((self.frame, int(m.group(2)), self.top, self.sub, self.stage))
            return
        m = FLOW_RE.search(line)
        if m:
            self.on_flow(m, now)
            return
        m = POOLS_RE.match(line)
        if m:
            fields = dict(kv.split("=", 1) for kv in m.group(2).split())
            self.pools.append((int(m.group(1)), fields))
            return
        if BOSS_RE.search(line):
            if self.stage_start and self.stage not in self.stage_bosses:
                self.stage_bosses.add(self.stage)
                self.event("boss", now)
                if self.boss_frame is None:
                    self.boss_frame = self.frame
            return
        m = SET_RE.search(line)
        if m:
            self.set_bosses[int(m.group(2))] = int(m.group(4))
            return
        m = CARD_RE.match(line)
        if m:
            slot, op, result = int(m.group(1)), m.group(2), int(m.group(3))
            self.event("card_" + op, now)
            if op == "write":
                self.card_writes.setdefault(slot, []).append(result)
            if op == "recognize":
                self.recognized[slot] = result
                if all(self.recognized.get(sl) == code for sl, (_, code) in J_CARDS.items()):
                    self.event("cards_new_used", now)
            return
        m = COIN_IN_RE.match(line)
        if m:
            self.coins_in += int(m.group(1))
            return
        m = ONLINE_RE.match(line)
        if m:
            print("ONLINE %s %s (frame %d)" % (m.group(1), m.group(2), self.frame), flush=True)
            self.event("online", now)
            return
        if RANKS_IN_RE.search(line):
            self.event("name_entry", now)
            return
        m = RANKED_RE.search(line)
        if m:
            self.on_ranked([int(v) for v in m.groups()[2:]], int(m.group(2)), now)
            return
        if line.startswith("TEST "):
            text = line.strip()
            for e in self.order + [a for a, _ in ALBUM] + [SETTINGS_COMPARE]:
                if e.startswith("TEST ") and text.startswith(e):
                    self.event(e, now)
                    break

    def on_ranked(self, name, place, now):
        """The ranking's new row: the name is the one the pilot typed."""
        want = PILOT_NAMES[self.args.region]
        if name == want:
            print("RANKED place %d, the pilot's name" % place, flush=True)
            self.event("name_entered", now)
        else:
            self.fail("the ranking's new row (place %d) holds name %s, not the pilot's %s" % (place, name, want))

    def budgets(self, now):
        # A stage played after the pilot fell silent ends by the game's end, on the end budget.
        if self.stage_start and self.silent_at is None and self.frame - self.stage_start[2] > self.args.budget * FPS:
            self.fail("stage %d passed its budget of %d s (%d frames; %.0f s of real time)" %
                      (self.stage_start[0], self.args.budget, self.args.budget * FPS, now - self.stage_start[1]))
            return False
        # The game is over once its result shows; the name entry after it is the pilot's typing.
        if (self.silent_at is not None and self.top == 4 and not self.seen_since("game_result", "game") and
                self.frame - self.silent_at > self.args.end_budget * FPS):
            self.fail("the game (stage %d) is not over %d s after the pilot fell silent" % (self.stage, self.args.end_budget))
            return False
        return True

    def alive(self):
        """The program runs (a zombie waiting for its parent counts as ended)."""
        try:
            with open("/proc/%d/stat" % self.args.pid) as f:
                return f.read().rsplit(")", 1)[1].split()[0] != "Z"
        except OSError:
            return False

    def stop(self):
        try:
            os.kill(self.args.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        for _ in range(200):
            if not self.alive():
                return
            time.sleep(0.1)
        try:
            os.kill(self.args.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    def watch(self):
        begin = time.monotonic()
        while True:
            now = time.monotonic()
            for line in self.log.lines():
                self.on_line(line, now)
            for line in self.pilot.lines():
                if " silent" in line and self.silent_at is None and self.top == 4:
                    self.silent_at = self.frame
            if self.args.run == "stage" and self.stage_frame is not None and "stage_done" not in [e[0] for e in self.events]:
                if (self.boss_frame is not None and self.frame >= self.boss_frame + 600 or
                        self.frame >= self.stage_frame + 3600 or self.top == 4 and self.sub != 4):
                    self.event("stage_done", now)
            if self.at >= len(self.order):
                print("ORDER complete after %.0f s" % (now - begin), flush=True)
                self.stop()
                break
            if not self.budgets(now):
                self.stop()
                break
            if now - begin > self.args.max_seconds:
                self.fail("the run took more than %d s; next expected: %s (stage %d)" %
                          (self.args.max_seconds, self.order[self.at], self.stage))
                self.stop()
                break
            if not self.alive():
                for line in self.log.lines():
                    self.on_line(line, now)
                if self.at < len(self.order):
                    self.fail("the program ended before \"%s\" (stage %d)" % (self.order[self.at], self.stage))
                break
            time.sleep(0.1)
        self.leak_check()
        if self.args.run == "J":
            self.card_check()
            self.online_check()
        self.album()
        return 1 if self.failures else 0

    def card_check(self):
        """Both cards as written at the game end, read by the kit's own decoder: the new card holds
        the name, sex and age the pilot entered, the used one keeps its name. (Online, a card's
        counts move to the service: its totals are checked in the double's state.)"""
        pulled = self.args.card_pulled
        if pulled is not None:
            results = self.card_writes.get(pulled, [])
            if not any(r != 1 for r in results):
                self.fail("card slot %d was pulled out during its write, but its writes gave %s" % (pulled, results))
            else:
                print("CARD slot %d pulled out: writes %s" % (pulled, results), flush=True)
        for slot, (fixture, code) in J_CARDS.items():
            got = self.recognized.get(slot)
            if got != code:
                self.fail("card slot %d (%s) was recognised as %s, not %d" % (slot, fixture, got, code))
        paths = dict(p.split("=", 1) for p in self.args.cards.split(",") if "=" in p)
        for fixture, path in sorted(paths.items()):
            try:
                with open(path, "rb") as f:
                    card = card_decode.decode(f.read())
            except (OSError, card_decode.CardError) as e:
                self.fail("the %s card as written: %s" % (fixture, e))
                continue
            want = {"data_area_use": 1, "death": 0}
            if fixture == "new":
                want.update(name=PILOT_NAMES["J"], sex=1, age=PILOT_AGE)
            else:
                want.update(name=USED_CARD_NAME)
            wrong = ["%s %s, not %s" % (k, card[k], v) for k, v in want.items() if card[k] != v]
            if wrong:
                self.fail("the %s card as written: %s" % (fixture, "; ".join(wrong)))
            else:
                print("CARD %s written: name %s sex %d age %d" % (fixture, card["name"], card["sex"], card["age"]),
                      flush=True)

    def online_check(self):
        """The double's state after the game: the coins reported, both card holders' data (the used
        card's totals one game on), and their ranking registrations, the new card's under the name
        the pilot entered."""
        try:
            with open(self.args.online_state, encoding="latin-1") as f:
                lines = [l.split(" ", 1) for l in f.read().splitlines() if " " in l]
        except OSError as e:
            self.fail("the online double's state: %s" % e)
            return
        state = {k.lower(): v for k, v in lines}
        coins = sum(int(v) for k, v in state.items() if re.match(r"posevent/[^/]+/coins/\d+$", k) and v.isdigit())
        users = {k.split("/")[2]: bytes.fromhex(v) for k, v in state.items()
                 if re.match(r"userdata//\d+/data$", k) and re.match(r"^[0-9a-f]+$", v)}
        ranked = {k.split("/")[2]: v for k, v in state.items() if re.match(r"persorank/results/\d+/nm$", k)}
        print("ONLINE STATE coins %d, card holders %d, ranking registrations %d" % (coins, len(users), len(ranked)),
              flush=True)
        if coins <= 0 or coins != self.coins_in:
            self.fail("the online double holds %d coins; the game counted %d in" % (coins, self.coins_in))
        if len(users) < len(J_CARDS):
            self.fail("the online double holds %d card holders' data, not %d" % (len(users), len(J_CARDS)))
        used = [u for u in users.values() if len(u) >= 28 and list(u[4:9]) == USED_CARD_NAME]
        if not used:
            self.fail("the online double holds no data of the used card")
        else:
            plays, score = int.from_bytes(used[0][14:16], "little"), int.from_bytes(used[0][24:28], "little")
            print("ONLINE STATE used card: %d plays, total score %d" % (plays, score), flush=True)
            if plays != USED_CARD_PLAYS + 1:
                self.fail("the online double holds %d plays of the used card, not %d" % (plays, USED_CARD_PLAYS + 1))
        name = "".join(KANA_TEXT[c] for c in PILOT_NAMES["J"] if c != 255).encode("euc_jp").hex()
        if len(ranked) < len(J_CARDS):
            self.fail("the online double holds %d ranking registrations, not %d" % (len(ranked), len(J_CARDS)))
        elif name not in ranked.values():
            self.fail("no ranking registration under the entered name (%s): %s" % (name, sorted(ranked.values())))

    def leak_check(self):
        if not self.pools:
            self.fail("no POOLS line")
            return
        first = {k: v for k, v in self.pools[0][1].items() if k != "heap"}
        for frame, fields in self.pools[1:]:
            now = {k: v for k, v in fields.items() if k != "heap"}
            # A boot worker (the online checks) may still be ending at the first entry: fewer
            # threads later is not a leak.
            bad = [k for k in sorted(set(now) | set(first)) if now.get(k) != first.get(k)
                   and not (k == "threads" and int(now.get(k, 0)) < int(first.get(k, 0)))]
            if bad:
                diff = ", ".join("%s %s -> %s" % (k, first.get(k), now.get(k)) for k in bad)
                self.fail("pools at frame %d differ from the first entry's: %s" % (frame, diff))
        if len(self.pools) >= 3:
            h2, h3 = int(self.pools[1][1].get("heap", 0)), int(self.pools[2][1].get("heap", 0))
            if h2 and h3 - h2 > 1 << 20:
                self.fail("heap grew by %d bytes between the second and third entries" % (h3 - h2))
        print("POOLS %d entries checked" % len(self.pools), flush=True)

    def moment_end(self, i):
        """The frame a moment ends: the next change of the game flow's state or the test mode's screen
        after event i."""
        return next((e[1] for e in self.events[i + 1:]
                     if (e[0] in FLOW_EVENTS or e[0].startswith("TEST ")) and e[1] > self.events[i][1]), None)

    def album(self):
        if not self.args.captures or not self.args.album:
            return
        shots = {}
        for name in os.listdir(self.args.captures) if os.path.isdir(self.args.captures) else []:
            m = re.match(r"frame(\d+)_screen([01])\.png$", name)
            if m:
                shots.setdefault(int(m.group(1)), []).append(name)
        frames = sorted(shots)
        os.makedirs(self.args.album, exist_ok=True)
        for name in sorted(os.listdir(self.args.captures)):
            if name.startswith("boot") and name.endswith(".png"):
                shutil.copy(os.path.join(self.args.captures, name), os.path.join(self.args.album, "00_" + name))
        n, missing = 0, []
        for moment, after in ALBUM:
            at = [i for i, e in enumerate(self.events) if e[0] == moment][:STAGE_SHOTS if moment == "stage" else 1]
            for i in at:
                pick = album_pick(frames, self.events[i][1], after, self.moment_end(i))
                if pick is None:
                    missing.append(moment)
                    continue
                n += 1
                slug = re.sub(r"[^a-z0-9]+", "_", moment.lower()).strip("_")
                for name in shots[pick]:
                    shutil.copy(os.path.join(self.args.captures, name),
                                os.path.join(self.args.album, "%02d_%s_%s" % (n, slug, name)))
        print("ALBUM %d moments in %s%s" % (n, self.args.album, "; no capture inside: " + ", ".join(missing)
                                            if missing else ""), flush=True)


def main():
    ap = argparse.ArgumentParser(description="checks a whole run's trace as it comes")
    ap.add_argument("--log", required=True)
    ap.add_argument("--pilot", default="")
    ap.add_argument("--pid", type=int, required=True, help="the program's process id (stopped on failure)")
    ap.add_argument("--run", choices=sorted(ORDERS), required=True)
    ap.add_argument("--region", choices=sorted(PILOT_NAMES), default="U")
    ap.add_argument("--budget", type=int, default=90, help="seconds of play (30 frames each) a stage may take")
    ap.add_argument("--end-budget", type=int, default=150, help="seconds of play to game over after the pilot falls silent")
    ap.add_argument("--max-seconds", type=int, default=1200)
    ap.add_argument("--require-boss", action="store_true", help="every stage must show BOSS lines")
    ap.add_argument("--settings", default="", help="the settings pair's files, comma-separated (the save check)")
    ap.add_argument("--cards", default="", help="J: the written cards, new=PATH,used=PATH")
    ap.add_argument("--online-state", default="", help="J: the online double's state file")
    ap.add_argument("--card-pulled", type=int, help="J: the card slot pulled out during its write (its error)")
    ap.add_argument("--captures", default="")
    ap.add_argument("--album", default="")
    ap.add_argument("--verbose", action="store_true")
    args = ap.parse_args()
    run = Run(args)
    status = run.watch()
    for f in run.failures:
        print("FAILURE: " + f)
    sys.exit(status)


if __name__ == "__main__":
    main()
