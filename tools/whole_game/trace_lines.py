"""What the pilot, the checker and the bench share: the trace lines' patterns and a log read as it
grows."""
import re

FLOW_RE = re.compile(r"FLOW f=(\d+) top=(-?\d+) sub=(-?\d+) route=(-?\d+) stage=(-?\d+) run=(\d+) "
                     r"slots=(\d{4}) lives=([-\d,]+) cont=([-\d,]+) credits=(\d+)")
FRAME_RE = re.compile(r"^FRAME f=(\d+) work=(\d+)(.*)$")
BOSS_PART_RE = re.compile(r"stage: BOSS part (-?\d+) hp (-?\d+) at (-?\d+) (-?\d+) (\d)")
RANKS_IN_RE = re.compile(r"ranking: frame (\d+): team score \d+ ranks in")
RANKED_RE = re.compile(r"ranking: frame (\d+): place (\d+), name (-?\d+) (-?\d+) (-?\d+) (-?\d+) (-?\d+)")

# The team and card names the pilot enters, as character codes (five, 255 empty): Latin "GUNS" in
# region U, kana codes 0..2 in region J.
PILOT_NAMES = {"U": [6, 20, 13, 18, 255], "J": [0, 1, 2, 255, 255]}
# The age the pilot gives a new card on the profile pad.
PILOT_AGE = 30


class LogTail:
    """A text file read on from where the last whole line ended (missing files give nothing)."""

    def __init__(self, path):
        self.path, self.pos, self.part = path, 0, ""

    def lines(self):
        if not self.path:
            return []
        try:
            with open(self.path, "r", errors="replace") as f:
                f.seek(self.pos)
                text = f.read()
                self.pos = f.tell()
        except OSError:
            return []
        out = (self.part + text).split("\n")
        self.part = out.pop()
        return out
