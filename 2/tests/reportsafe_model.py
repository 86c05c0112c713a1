#!/usr/bin/env python3
"""Compares reportsafe with an independent model of its rules on many generated inputs.

Usage: reportsafe_model.py [--launcher=CMD] [--line-end=LF|CRLF] PROGRAM [ROUNDS]

The model works on plain Python lists and integers, so it shares nothing with the program but
the rules themselves.
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
import model_check  # noqa: E402
from model_check import quote  # noqa: E402

INT32_MIN, INT32_MAX = -(2**31), 2**31 - 1
NUMBER = re.compile(rb"[ \t\n\v\f\r]*([+-]?[0-9]+)")


def judge(levels, direction):
    """Returns (safe, direction) for one report under the direction carried from before."""
    levels = list(levels)
    diffs = [later - earlier for earlier, later in zip(levels, levels[1:])]
    increase_at = [p for p in range(len(diffs), 0, -1) if diffs[p - 1] > 0]
    decrease_at = [p for p in range(len(diffs), 0, -1) if diffs[p - 1] < 0]
    zero_at = [p for p in range(len(diffs), 0, -1) if diffs[p - 1] == 0]
    total = sum(diffs)
    if total:
        direction = "up" if total > 0 else "down"
    up, down = direction == "up", direction == "down"

    def drop(position):
        if position < len(levels):
            del levels[position]

    removed = False
    if up and diffs and diffs[0] < 0:
        del levels[0]
        del decrease_at[0]
        removed = True
    if (up and len(decrease_at) > 1) or (down and len(increase_at) > 1) or len(zero_at) > 1:
        return False, direction
    if levels and len(zero_at) == 1:
        drop(zero_at[0])
        removed = True
    if removed and ((down and increase_at) or (up and decrease_at)):
        return False, direction
    if up and len(decrease_at) == 1:
        drop(decrease_at[0])
    elif down and len(increase_at) == 1:
        drop(increase_at[0])
    gaps_ok = all(abs(a - b) <= 3 for a, b in zip(levels, levels[1:]))
    return len(levels) >= 2 and gaps_ok, direction


def level_or_problem(piece):
    match = NUMBER.match(piece)
    if not piece:
        return None, "empty level (a leading space or two spaces in a row)"
    if not match:
        return None, "level %s is not a number" % quote(piece)
    value = int(match.group(1))
    if not INT32_MIN <= value <= INT32_MAX:
        return None, "level %s is outside the 32-bit range" % quote(piece)
    return value, None


def expected_run(data):
    """Returns (stdout, stderr, status) for an input.txt holding `data`."""
    lines = data.split(b"\n")
    last = lines.pop()  # what follows the last line feed: a last line without a line end
    lines = [line.removesuffix(b"\r") for line in lines] + ([last] if last else [])
    direction, safe = None, 0
    for number, line in enumerate(lines, start=1):
        pieces = line.split(b" ")
        if line.endswith(b" "):
            pieces.pop()
        levels = []
        for piece in pieces if line else []:
            value, problem = level_or_problem(piece)
            if problem:
                return "", "reportsafe: input.txt:%d: %s\n" % (number, problem), 1
            levels.append(value)
        verdict, direction = judge(levels, direction)
        safe += verdict
    return "lines read in: %d\nsafe Reports: %d" % (len(lines), safe), "", 0


def random_level(rng, previous):
    roll = rng.random()
    if roll < 0.02:
        return rng.choice([INT32_MIN, INT32_MAX, INT32_MIN + 1, INT32_MAX - 1, 0, -1])
    if previous is None:
        return rng.randint(-5, 30)
    return previous + rng.choice([-5, -4, -3, -2, -1, 0, 1, 1, 2, 2, 3, 3, 4]) * rng.choice([1, 1, 1, -1])


def random_piece(rng, level, clean):
    roll = 1 if clean else rng.random()
    if roll < 0.004:
        return rng.choice(["", "abc", "-", "+", "2147483648", "-2147483649", "1" * 25, "\x00", "\xff"])
    if roll < 0.02:
        return rng.choice(["+", "\t", "\r"]) + str(level)
    if roll < 0.04:
        return str(level) + rng.choice(["abc", "\t7", "\r", "x"])
    return str(level)


def random_input(rng, clean):
    lines = []
    for _ in range(rng.choice([0, 1, 2, 3, 5, 8, 20])):
        previous, pieces = None, []
        for _ in range(rng.choice([0, 1, 2, 2, 3, 4, 5, 5, 6, 7, 8])):
            level = max(INT32_MIN, min(INT32_MAX, random_level(rng, previous)))
            pieces.append(random_piece(rng, level, clean))
            previous = level
        line = " ".join(pieces)
        if rng.random() < 0.05:
            line += " "
        lines.append(line.encode("latin-1"))
    end = rng.choice([b"\n", b"\n", b"\r\n"])
    data = end.join(lines)
    if lines and rng.random() < 0.8:
        data += end
    return data


if __name__ == "__main__":
    sys.exit(model_check.main(random_input, expected_run, b"1 x\n"))
