#!/usr/bin/env python3
"""The pilot: plays the game through the board simulator's command FIFO while reading the game's
log as it grows. It sweeps the four guns over both screens, fires in bursts, reloads by flicking
the guns off the screens, inserts coins and presses START every few seconds (joins, entry,
continues), aims at a boss's parts while the stage trace gives their screen points, and drives the
test mode when a game plan says so. Screen points become raw sensor readings through the gun
calibration records of the settings file.

  pilot.py --log GAMELOG --commands FIFO --settings CFG --plan win,service,lose [--players 4]

Plans, one item per game or visit, in turn:
  win      coins for the start and for every continue, START all game long, shooting every stage
  lose     coins only in the attract; silent after the first stage (the game ends by game over)
  one      coins only in the attract, shooting the one stage of an event game
  service  TEST in the attract: COIN OPTIONS changed and saved, SCREEN CHECK, GAME MODE
  screen   TEST in the attract: SCREEN CHECK, GAME MODE
Each line the pilot acts on is echoed to its standard output as "PILOT ..." with the time.
"""
import argparse
import math
import os
import re
import struct
import sys
import time

from trace_lines import BOSS_PART_RE, FLOW_RE, FRAME_RE, PILOT_AGE, PILOT_NAMES, RANKS_IN_RE, LogTail

TOTAL_WIDTH = 1280.0
SCREEN_HOLD = 90  # frames the national board, the attract's credits and its ranking page are left up
CURSOR_RE = re.compile(r"TEST (?:menu|enter) state (\d+) cursor (\d+)")


def say(text):
    print("PILOT %.1f %s" % (time.monotonic() - START, text), flush=True)


START = time.monotonic()


class Calibration:
    """The four 20-byte gun records of the settings file (centre x, y; gains left, right, up, down)
    and the sensor's formula, inverted per axis by a table of the 256 raw readings."""
    OFFSET = 4108

    def __init__(self, path):
        self.cal = []
        data = b""
        if path and os.path.exists(path):
            with open(path, "rb") as f:
                data = f.read()
        for g in range(4):
            at = self.OFFSET + 20 * g
            if len(data) >= at + 20:
                cx, cy, gl, gr, gu, gd = struct.unpack_from("<hhffff", data, at)
            else:  # no file: the sensor taken as mapping straight onto the screens
                cx, cy, gl, gr, gu, gd = 0, 0, -1.0, 1.0, -1.0, 1.0
            self.cal.append((cx, cy, gl, gr, gu, gd))
        self.tables = [self._tables(g) for g in range(4)]

    @staticmethod
    def _axis(f, d, lo_edge, hi_edge, zone_span, target, centre, g_first, g_second):
        if lo_edge <= f <= hi_edge:
            first_side = d > 0 if g_first >= 0 else d < 0
            return -(d * g_first) if first_side else d * g_second
        if g_first < 0:
            if d < 0:
                zone, tgt, depth = -(g_first * (-zone_span - centre)), -target, lo_edge - f
            else:
                zone, tgt, depth = g_second * (zone_span - centre), target, f - hi_edge
        else:
            if d > 0:
                zone, tgt, depth = -(g_first * (zone_span - centre)), -target, f - hi_edge
            else:
                zone, tgt, depth = g_second * (-zone_span - centre), target, lo_edge - f
        return zone + depth * 10.0 * (tgt - zone)

    def screen_of(self, gun, raw_x, raw_y):
        cx, cy, gl, gr, gu, gd = self.cal[gun]
        w = TOTAL_WIDTH
        fx, fy = raw_x / 255.0, raw_y / 255.0
        outx = self._axis(fx, w * (fx - 0.5) - cx, 0.1, 0.9, 0.4 * w, 0.5 * w, cx, gl, gr)
        outy = self._axis(fy, (fy - 0.5) * 480.0 - cy, 0.05, 0.95, 216.0, 240.0, cy, gu, gd)
        return 0.5 * w + outx, outy + 240.0

    def _tables(self, gun):
        xs = [self.screen_of(gun, r, 128)[0] for r in range(256)]
        ys = [self.screen_of(gun, 128, r)[1] for r in range(256)]
        return xs, ys

    def raw_of(self, gun, x, y):
        xs, ys = self.tables[gun]
        rx = min(range(256), key=lambda r: abs(xs[r] - x))
        ry = min(range(256), key=lambda r: abs(ys[r] - y))
        return rx, ry


# The name grids' keys on the two screens: kana by columns of the counts below (63 pixels apart from
# (56, 96), down each column), Latin by rows of 13 from (182, 96); END beside both.
KANA_COLUMNS = [5, 5, 5, 5, 5, 5, 5, 3, 5, 3, 5, 5, 5, 5, 5, 5, 5]
GRID_END = (1176, 160)
# The profile pad's keys from the left edge of a player's lane (lanes 320 pixels wide).
PAD_MALE, PAD_OK, PAD_DIGIT_ROWS = (86, 145), (234, 380), ((60, 257), (60, 307))


def grid_key(code, kana):
    if not kana:
        return 182 + 63 * (code % 13), 96 + 63 * (code // 13)
    first = 0
    for column, count in enumerate(KANA_COLUMNS):
        if code < first + count:
            return 56 + 63 * column, 96 + 63 * (code - first)
        first += count
    raise ValueError("no kana key %d" % code)


def pad_digit(d):
    x, y = PAD_DIGIT_ROWS[d // 5]
    return x + 50 * (d % 5), y


def name_keys(region):
    """The keys typing the pilot's name, then END (every gun on the same key)."""
    kana = region == "J"
    return [grid_key(c, kana) for c in PILOT_NAMES[region] if c != 255] + [GRID_END]


def pad_keys():
    """The profile pad in every lane: male, the age's two digits, OK."""
    return [PAD_MALE, pad_digit(PILOT_AGE // 10), pad_digit(PILOT_AGE % 10), PAD_OK]


class Typist:
    """Shoots a row of keys: each held in the sights a while (the entry screens smooth the sights
    strongly), then a short pull of every trigger. A key is one point for every gun, one per gun
    (the pad, in each player's lane), or "pause" (a screen's fades)."""
    HOLD, PULL, GAP = 1.5, 0.15, 0.25

    def __init__(self, keys, start, what):
        self.keys, self.at, self.what = keys, 0, what
        self.phase, self.until = "wait", start

    def done(self):
        return self.at >= len(self.keys)

    def step(self, pilot, now):
        if self.done():
            return
        key = self.keys[self.at]
        if key == "pause":  # one screen fades out, the next in
            if self.phase != "pause":
                self.phase, self.until = "pause", max(now, self.until) + 1.5
            elif now >= self.until:
                self.at += 1
                self.phase = "wait"
            return
        points = key if isinstance(key[0], tuple) else [key] * pilot.args.players
        if self.phase in ("wait", "aim"):
            for g in range(pilot.args.players):
                pilot.aim(g, *points[g])
        if now < self.until:
            return
        if self.phase == "wait":
            self.phase, self.until = "aim", now + self.HOLD
        elif self.phase == "aim":
            for g in range(pilot.args.players):
                pilot.board.send("press trigger%d" % g)
            self.phase, self.until = "pull", now + self.PULL
        elif self.phase == "pull":
            for g in range(pilot.args.players):
                pilot.board.send("release trigger%d" % g)
            say("%s: key %d of %d shot at %s" % (self.what, self.at + 1, len(self.keys), points[0]))
            self.at += 1
            self.phase, self.until = "wait", now + self.GAP


class Board:
    """The simulator's command FIFO; each command is also echoed with the time."""

    def __init__(self, path, quiet):
        self.f = open(path, "w", buffering=1)
        self.quiet = quiet

    def send(self, line):
        try:
            self.f.write(line + "\n")
        except BrokenPipeError:
            say("the simulator has gone")
            sys.exit(0)
        if not self.quiet or not line.startswith(("gunpos", "press trigger", "release trigger", "gun_offscreen")):
            say("> " + line)


class Pilot:
    def __init__(self, args):
        self.args = args
        self.cal = Calibration(args.settings)
        self.board = Board(args.commands, quiet=not args.verbose)
        self.log = LogTail(args.log)
        self.plan = [p for p in args.plan.split(",") if p]
        self.item = 0
        self.flow = None          # the last FLOW fields
        self.last_top = None
        self.boss = {}            # (part, place in its tick) -> (time, x, y, seen, hp)
        self.part_run = {}        # the current tick's count of lines per part
        self.cursor = -1          # the service menu's cursor as traced
        self.seen_text = []       # recent log lines the service steps wait for
        self.stage_ends = 0       # stage results seen in this game
        self.in_game = False
        self.joined_frames = 0
        self.pressed = {}         # switch -> release time
        self.next_coin = 0.0
        self.next_start = 0.0
        self.burst_until = [0.0] * 4
        self.next_burst = [0.0] * 4
        self.flick_until = [0.0] * 4
        self.next_flick = [0.0] * 4
        self.service = None       # the running service steps
        self.attract_since = None  # when the attract last began
        self.ranking_shown = None  # the frame the attract's ranking page came up since the last game
        self.silent_said = False
        self.typist = None        # a name being typed
        self.sim = LogTail(args.sim_record)  # the simulator's record: cards it ejected
        self.take_cards = {}      # slot -> when the ejected card is taken out of the mouth
        self.board_seen = None    # when the attract's national board was first shown
        self.credits_at = None    # when the attract first showed credits
        self.frame = 0            # the game's frame (its FRAME lines)

    # ---- inputs ----
    def tap(self, switch, now, hold=0.2):
        if switch in self.pressed:
            return
        self.board.send("press " + switch)
        self.pressed[switch] = now + hold

    def release_due(self, now):
        for s, t in list(self.pressed.items()):
            if now >= t:
                self.board.send("release " + s)
                del self.pressed[s]

    def aim(self, gun, x, y):
        rx, ry = self.cal.raw_of(gun, x, y)
        self.board.send("gunpos %d %d %d" % (gun, rx, ry))

    def cards_out(self, now):
        """An ejected card is taken from the mouth a second later, as a player would."""
        for line in self.sim.lines():
            m = re.match(r"card (\d) ejected", line)
            if m:
                self.take_cards[int(m.group(1))] = now + 1.0
        for slot, t in list(self.take_cards.items()):
            if now >= t:
                self.board.send("card remove %d" % slot)
                del self.take_cards[slot]

    # ---- the log ----
    def read_log(self, now):
        for line in self.log.lines():
            if self.part_run and not line.startswith("stage: BOSS part "):
                self.part_run = {}  # the tick's run of part lines has ended
            m = FRAME_RE.match(line)
            if m:
                self.frame = int(m.group(1))
                continue
            m = FLOW_RE.search(line)
            if m:
                self.on_flow(m, now)
                continue
            m = BOSS_PART_RE.search(line)
            if m:
                # One tick's lines come together; several markers may give the same part number
                # (-1: a marker of no part, 0: a figure's joint), so each keeps its place in the run.
                part, hp, x, y, seen = (int(v) for v in m.groups())
                idx = self.part_run.get(part, 0)
                self.part_run[part] = idx + 1
                self.boss[(part, idx)] = (now, x, y, seen, hp)
                continue
            if RANKS_IN_RE.search(line):
                self.type_keys(name_keys(self.args.region), now + 1.5, "team name")
                continue
            m = CURSOR_RE.search(line)
            if m:
                self.cursor = int(m.group(2))
            if line.startswith("TEST ") or line.startswith("FLOW leaves"):
                self.seen_text.append(line)
                self.seen_text = self.seen_text[-50:]

    def on_flow(self, m, now):
        top, sub = int(m.group(2)), int(m.group(3))
        prev = self.flow
        self.flow = {"top": top, "sub": sub, "stage": int(m.group(5)), "slots": m.group(7),
                     "credits": int(m.group(10)), "run": int(m.group(6))}
        if top == 3 and (prev is None or prev["top"] != 3):
            self.attract_since = now
        if top == 3 and sub == 12 and self.ranking_shown is None:
            self.ranking_shown = self.frame
        if top == 4 and not self.in_game:
            self.ranking_shown = None
            self.in_game = True
            self.stage_ends = 0
            say("game %d (%s) starts" % (self.item + 1, self.current()))
        if top == 4 and sub == 5 and (prev is None or prev["sub"] != 5):
            self.stage_ends += 1
            self.boss.clear()
            say("stage %d ended (%d this game)" % (self.flow["stage"], self.stage_ends))
        if top == 4 and sub == 4 and (prev is None or prev["sub"] != 4):
            self.boss.clear()
        if top == 4 and sub == 8 and (prev is None or prev["sub"] != 8) and self.args.region == "J":
            # The game end's profile screen: a new card's sex and age in its holder's lane, then the
            # name grid every card holder without a name shares.
            lanes = [[(320 * g + x, y) for g in range(4)] for x, y in pad_keys()]
            self.type_keys(lanes + ["pause"] + name_keys(self.args.region), now + 2.0, "card name")
        if top != 4 and self.in_game:
            self.in_game = False
            say("game %d (%s) over" % (self.item + 1, self.current()))
            self.advance()

    def current(self):
        return self.plan[self.item] if self.item < len(self.plan) else "done"

    def advance(self):
        self.item += 1
        self.silent_said = False
        self.stage_ends = 0  # the next game's count starts when it does
        say("next: " + self.current())

    def guns_down(self):
        """Triggers released and every gun back on the screen (a gun left off it takes cover)."""
        for g in range(4):
            if self.burst_until[g]:
                self.board.send("release trigger%d" % g)
                self.burst_until[g] = 0.0
            if self.flick_until[g]:
                self.board.send("gun_offscreen %d 0" % g)
                self.flick_until[g] = 0.0

    def type_keys(self, keys, start, what):
        self.guns_down()  # no trigger held into the entry
        self.typist = Typist(keys, start, what)
        say("typing the %s" % what)

    # ---- playing ----
    def silent(self):
        kind = self.current()
        return kind in ("lose", "one") and self.stage_ends >= 1 or kind == "done"

    def coins_wanted(self):
        """Coins to insert now: the attract's start for every player; in a won game one at a time
        while a player's continue count-down runs. Credits never pile up: the attract holds its
        title while any are left, and its pages (the ranking) come back only without them."""
        kind, f = self.current(), self.flow
        start = max(0, 2 * self.args.players - f["credits"])
        if kind == "win":
            if f["top"] == 4:
                return 1 if "3" in f["slots"] else 0
            return start
        if kind in ("lose", "one") and not self.in_game:
            return start
        return 0

    def play(self, now):
        f = self.flow
        if f is None or f["top"] not in (3, 4):
            return
        kind = self.current()
        if kind in ("service", "screen"):
            # After a won game the service visit waits for the attract's ranking page (the team's
            # name on it: the second page of the cycle, after the movie, the story and the board, and
            # the movie again), or three minutes of attract.
            # The page stays up a few seconds (the album pictures it).
            shown = self.ranking_shown is not None and self.frame >= self.ranking_shown + SCREEN_HOLD
            waits = kind == "service" and self.item > 0 and not shown and now - (self.attract_since or now) < 180
            if f["top"] == 3 and self.service is None and not waits:
                self.start_service(kind, now)
            return
        if kind == "done":
            return
        if self.silent():
            if not self.silent_said:
                say("silent")
                self.silent_said = True
                self.guns_down()
            # The stage intro's demo waits for a press on the kit's data: START moves it on (it
            # takes no credit outside the continue count-down).
            if f["top"] == 4 and f["sub"] == 3 and now >= self.next_start:
                for p in range(self.args.players):
                    self.tap("start%d" % p, now + 0.05 * p)
                self.next_start = now + 0.7
            return
        players = self.args.players
        # Coins and START every few seconds: the game's start, joins, the entry and continues.
        # The national board and the credits stay up a few seconds (the album pictures them).
        if f["top"] == 3 and f["sub"] == 14 and self.board_seen is None:
            self.board_seen = self.frame
        board_done = self.board_seen is not None and self.frame >= self.board_seen + SCREEN_HOLD
        if f["top"] == 3 and f["credits"] > 0:
            self.credits_at = self.frame if self.credits_at is None else self.credits_at
        else:
            self.credits_at = None
        coins = self.coins_wanted()
        if now >= self.next_coin and coins and (board_done or not self.args.coins_after_board):
            self.board.send("coin %d" % coins)
            self.next_coin = now + self.args.coin_every
        if now >= self.next_start and (self.credits_at is not None and self.frame >= self.credits_at + SCREEN_HOLD or
                                       f["top"] == 4):
            for p in range(players):
                self.tap("start%d" % p, now + 0.05 * p)
            self.next_start = now + 0.7
        if f["top"] != 4 or f["sub"] != 4:
            return
        # The stage: sweep, bursts, flicks; a boss part on the screens draws every gun to it.
        # The lowest part number on the screens; markers sharing it are taken in turn, 1.5 s each,
        # since one of them may stand where no shot strikes.
        target = None
        live = [(key, x, y) for key, (t, x, y, seen, hp) in sorted(self.boss.items())
                if now - t < 0.6 and seen == 1 and hp > 0 and 0 <= x <= TOTAL_WIDTH and 0 <= y <= 480]
        if live:
            group = [(x, y) for key, x, y in live if key[0] == live[0][0][0]]
            target = group[int(now / 1.5) % len(group)]
        for g in range(players):
            if now < self.flick_until[g]:
                continue
            if self.flick_until[g] and now >= self.flick_until[g]:
                self.board.send("gun_offscreen %d 0" % g)
                self.flick_until[g] = 0.0
            if now >= self.next_flick[g]:
                self.board.send("gun_offscreen %d 1" % g)
                self.flick_until[g] = now + 0.35
                self.next_flick[g] = now + 4.0 + 0.5 * g
                continue
            if target:
                jx, jy = 10 * math.sin(now * 7 + g), 8 * math.cos(now * 5 + g)
                self.aim(g, target[0] + jx, target[1] + jy)
            else:
                phase = g * math.pi / 2
                x = 640 + 600 * math.sin(now * 0.9 + phase)
                y = 240 + 200 * math.sin(now * 1.7 + phase * 1.3)
                self.aim(g, x, y)
            trig = "trigger%d" % g
            if now >= self.next_burst[g]:
                self.board.send("press " + trig)
                self.burst_until[g] = now + 0.5
                self.next_burst[g] = now + 0.9 + 0.1 * g
            elif self.burst_until[g] and now >= self.burst_until[g]:
                self.board.send("release " + trig)
                self.burst_until[g] = 0.0

    # ---- the test mode ----
    def start_service(self, kind, now):
        stock_hidden = self.args.region == "J"
        steps = [("press", "test"), ("wait", "TEST enter"), ("pause", 3.0)]  # the menu stays up a while
        if kind == "service":
            steps += [("goto", 8), ("exec",), ("wait", "TEST open 8 COIN OPTIONS"),
                      ("next", 4 if stock_hidden else 5), ("exec",), ("pause", 6.0), ("next", 2), ("exec",),
                      ("wait", "TEST save COIN OPTIONS 1"), ("wait", "TEST close 8")]
        steps += [("goto", 1), ("exec",), ("wait", "TEST open 1 SCREEN CHECK"), ("pause", 6.0), ("exec",),
                  ("wait", "TEST close 1"), ("goto", 24), ("exec",), ("wait", "TEST leave")]
        self.service = {"steps": steps, "at": 0, "until": now, "pending": 0, "deadline": now + 60}
        self.seen_text = []
        say("service mode: " + kind)

    def run_service(self, now):
        s = self.service
        if s is None or now < s["until"]:
            return
        if now > s["deadline"]:
            say("service step %r timed out" % (s["steps"][s["at"]],))
            s["deadline"] = now + 60
        if s["at"] >= len(s["steps"]):
            self.service = None
            say("service mode done")
            self.advance()
            return
        step = s["steps"][s["at"]]
        gap = self.args.press_gap
        if step[0] == "press":
            self.tap(step[1], now, gap)
            s["until"] = now + 2 * gap
            s["at"] += 1
        elif step[0] == "wait":
            if any(step[1] in t for t in self.seen_text):
                s["at"] += 1
                self.seen_text = []
        elif step[0] == "goto":
            if self.cursor == step[1]:
                s["at"] += 1
            else:
                self.tap("test", now, gap)
                s["until"] = now + 3 * gap
        elif step[0] == "exec":
            self.tap("service0", now, gap)
            s["until"] = now + 2 * gap
            s["at"] += 1
        elif step[0] == "next":
            if s["pending"] == 0:
                s["pending"] = step[1]
            self.tap("test", now, gap)
            s["until"] = now + 2 * gap
            s["pending"] -= 1
            if s["pending"] == 0:
                s["at"] += 1
        elif step[0] == "pause":
            s["until"] = now + step[1]
            s["at"] += 1
        s["deadline"] = max(s["deadline"], now + 60) if step[0] != "wait" else s["deadline"]

    def loop(self):
        say("plan " + ",".join(self.plan))
        while True:
            now = time.monotonic()
            self.read_log(now)
            self.release_due(now)
            self.cards_out(now)
            if self.typist is not None:
                self.typist.step(self, now)
                if self.typist.done():
                    say("%s typed" % self.typist.what)
                    self.typist = None
            elif self.service is not None:
                self.run_service(now)
            else:
                self.play(now)
            if self.current() == "done" and self.service is None and not self.pressed:
                say("plan done")
                # Keep the FIFO open: the simulator's reader stays satisfied until the run ends.
                while os.path.exists(self.args.commands):
                    time.sleep(0.5)
                return
            time.sleep(self.args.tick)


def main():
    ap = argparse.ArgumentParser(description="plays the game through the board simulator")
    ap.add_argument("--log", required=True, help="the game's log (read as it grows)")
    ap.add_argument("--commands", required=True, help="the simulator's command FIFO")
    ap.add_argument("--settings", default="", help="a settings file copy (the guns' calibration)")
    ap.add_argument("--sim-record", default="", help="the simulator's record (ejected cards are taken)")
    ap.add_argument("--plan", default="win,service,lose")
    ap.add_argument("--players", type=int, default=4)
    ap.add_argument("--region", default="U")
    ap.add_argument("--coins-after-board", action="store_true",
                    help="the first coin only once the attract has shown the national board")
    ap.add_argument("--coin-every", type=float, default=4.0)
    ap.add_argument("--press-gap", type=float, default=0.25, help="seconds a service press is held")
    ap.add_argument("--tick", type=float, default=0.05)
    ap.add_argument("--verbose", action="store_true", help="echo gun and trigger commands too")
    args = ap.parse_args()
    args.players = max(1, min(4, args.players))
    try:
        Pilot(args).loop()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
