"""The whole runs' own tools: the card decoder against the kit's fixture cards, and the trace
checker's per-stage boss rule and ranking-name check on small traces."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "whole_game"))

import card_decode  # noqa: E402
import check_trace  # noqa: E402


class CardDecodeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        env = dict(os.environ, HB_REGION="J")
        subprocess.run([os.environ["DATAKIT"], "--out", cls.tmp.name, "--only", "card"], env=env, check=True,
                       stdout=subprocess.DEVNULL)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def card(self, name):
        with open(os.path.join(self.tmp.name, "cards", name + ".bin"), "rb") as f:
            return f.read()

    def test_fixture_fields(self):
        used = card_decode.decode(self.card("used"))
        self.assertEqual((used["data_area_use"], used["gcode"], used["ver"], used["card_area"]), (1, "J42", 1, 0))
        self.assertEqual(used["name"], [0x11, 0x22, 0x33, 0x44, 0x55])
        self.assertEqual((used["sex"], used["age"], used["area"], used["play_count"], used["rank"], used["total_score"]),
                         (1, 27, 13, 12, 5, 1234567))
        new = card_decode.decode(self.card("new"))
        self.assertEqual((new["data_area_use"], new["play_count"], new["name"]), (0, 0, [0] * 5))

    def test_damaged_images_are_refused(self):
        for name, image in [("bad_header", self.card("bad_header")), ("bad_block", self.card("bad_block")),
                            ("short", self.card("used")[:64])]:
            with self.subTest(name), self.assertRaises(card_decode.CardError):
                card_decode.decode(image)


def checker(run="U", region="U", require_boss=True):
    args = check_trace.argparse.Namespace(
        log="", pilot="", pid=0, run=run, region=region, budget=90, end_budget=150, max_seconds=60,
        require_boss=require_boss, settings="", cards="", online_state="", card_pulled=None, captures="", album="", verbose=False)
    return check_trace.Run(args)


def flow(f, sub, stage):
    return ("FLOW f=%d top=4 sub=%d route=0 stage=%d run=0 slots=2222 lives=3,3,3,3 cont=20,20,20,20 credits=4"
            % (f, sub, stage))


class CheckTraceTest(unittest.TestCase):
    def play(self, lines):
        run = checker()
        for t, line in enumerate(lines):
            run.on_line(line, float(t))
        return run

    def test_a_stage_needs_boss_lines_only_when_its_set_holds_a_boss(self):
        cases = [
            ("no boss in the set", 0, False, []),
            ("a boss in the set, not reached", 2, False, ["stage 2 ended without reaching its boss"]),
            ("a boss in the set, reached", 2, True, []),
        ]
        for name, bosses, reached, failures in cases:
            with self.subTest(name):
                lines = [flow(1, 3, 2), "stage: set S3_enemy.enm of stage 2: 40 placements, %d of a boss" % bosses,
                         flow(2, 4, 2)]
                if reached:
                    lines.append("stage: BOSS appears WALKER hp 40")
                lines.append(flow(3, 5, 2))
                self.assertEqual(self.play(lines).failures, failures)

    def test_a_stage_budget_counts_the_games_frames(self):
        # 90 s of play are 2700 frames however slowly the machine runs them; once the pilot is
        # silent the stage ends by the game's end, and only the end budget (150 s) counts.
        for name, frames, seconds, silent, within in [
                ("slow frames", 2000, 400.0, False, True), ("past 2700 frames", 2701, 60.0, False, False),
                ("past 2700 frames, pilot silent", 2800, 60.0, True, True),
                ("past the end budget, pilot silent", 4600, 160.0, True, False),
                ("past the end budget in the game's result", 4600, 160.0, "result", True)]:
            with self.subTest(name):
                run = checker()
                run.on_line("FRAME f=100 work=1", 0.0)
                run.on_line(flow(1, 4, 3), 0.0)
                if silent:
                    run.silent_at = 100
                if silent == "result":
                    run.on_line(flow(2, 6, 3), 1.0)
                run.on_line("FRAME f=%d work=1" % (100 + frames), seconds)
                self.assertEqual(run.budgets(seconds), within)

    def test_pools_must_come_back_but_a_boot_worker_may_end(self):
        base = {"objects": "0", "models": "0", "threads": "8", "heap": "100"}
        for name, later, failed in [("equal", {}, False), ("a boot worker ended", {"threads": "7"}, False),
                                    ("a thread more", {"threads": "9"}, True), ("a model left", {"models": "5"}, True)]:
            with self.subTest(name):
                run = checker()
                run.pools = [(1, dict(base)), (2, dict(base, **later))]
                run.leak_check()
                self.assertEqual(bool(run.failures), failed)

    def test_the_ranking_row_holds_the_pilots_name(self):
        ok = self.play(["ranking: frame 9: place 3, name 6 20 13 18 255"])
        self.assertEqual((ok.failures, [e[0] for e in ok.events]), ([], ["name_entered"]))
        default = self.play(["ranking: frame 9: place 3, name 14 23 4 11 255"])
        self.assertEqual(len(default.failures), 1)

    def test_an_album_picture_falls_inside_its_moment(self):
        frames = [60, 120, 180, 240]
        cases = [
            ("its offset in", 50, 60, 240, 120),
            ("a short screen: inside, before the offset", 110, 60, 150, 120),
            ("no capture inside", 125, 0, 170, None),
            ("the last moment runs on", 200, 30, None, 240),
        ]
        for name, start, after, end, want in cases:
            with self.subTest(name):
                self.assertEqual(check_trace.album_pick(frames, start, after, end), want)


if __name__ == "__main__":
    unittest.main()
