#!/usr/bin/env python3
"""Compares pairscore with an independent model of its rules on many generated inputs.

Usage: pairscore_model.py [--launcher=CMD] [--line-end=LF|CRLF] PROGRAM [ROUNDS]
"""
import collections
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
import model_check  # noqa: E402
from model_check import quote  # noqa: E402

INT32_MIN, INT32_MAX = -(2**31), 2**31 - 1
INT64_MIN, INT64_MAX = -(2**63), 2**63 - 1
WHITE_SPACE = b" \t\n\v\f\r"
NUMBER = re.compile(rb"[+-]?[0-9]+")
TOKEN = re.compile(rb"[^ \t\n\v\f\r]*")


def failure(line, what):
    return "", "pairscore: input.txt:%s: %s\n" % (line, what), 1


def expected_run(data):
    """Returns (stdout, stderr, status) for an input.txt holding `data`."""
    numbers, at, line = [], 0, 1
    while True:
        while at < len(data) and data[at] in WHITE_SPACE:
            line += data[at] == ord("\n")
            at += 1
        if at == len(data):
            break
        match = NUMBER.match(data, at)
        token = TOKEN.match(data, at).group()
        if not match:
            return failure(line, quote(token) + " is not a number")
        value = int(match.group())
        if not INT32_MIN <= value <= INT32_MAX:
            return failure(line, quote(token) + " is outside the 32-bit range")
        numbers.append((value, line))
        at = match.end()
    if len(numbers) % 2:
        value, line = numbers[-1]
        return failure(line, "%d has no partner" % value)
    counts = collections.Counter(value for value, _ in numbers[1::2])
    total = 0
    for value, _ in numbers[0::2]:
        total += value * counts[value]
        if not INT64_MIN <= total <= INT64_MAX:
            return "", "pairscore: input.txt: the total is outside the signed 64-bit range\n", 1
    return "total distance: %d\n" % total, "", 0


def random_token(rng, clean):
    roll = 1 if clean else rng.random()
    if roll < 0.005:
        return rng.choice(["abc", "-", "+", "+-1", "--1", "2147483648", "-2147483649", "9" * 45, "\x00", "\xff"])
    if roll < 0.02:
        return "%d%s" % (rng.randint(-9, 9), rng.choice(["abc", "-3", "+4", "x"]))
    if roll < 0.04:
        return str(rng.choice([INT32_MIN, INT32_MAX, 0, -1]))
    return rng.choice(["", "", "", "+", "-", "0"]) + str(rng.randint(0, 12))


def random_input(rng, clean):
    count = rng.choice([0, 1, 2, 3, 4, 6, 10, 20, 40])
    if clean or rng.random() < 0.85:
        count -= count % 2
    separators = [" ", " ", "   ", "\t", "\n", "\r\n", "\n\n", "\v", "\f"]
    text = rng.choice(["", "", " ", "\n"])
    for _ in range(count):
        text += random_token(rng, clean) + rng.choice(separators)
    if text and rng.random() < 0.2:
        text = text.rstrip()
    return text.encode("latin-1")


if __name__ == "__main__":
    sys.exit(model_check.main(random_input, expected_run, b"1 x\n"))
