#!/usr/bin/env python3
"""Compares pairscore with an independent model of its rules on many generated inputs.

Usage: pairscore_model.py PROGRAM [ROUNDS]

Each round writes a random input.txt into a fresh directory, runs the program there and compares
standard output, standard error and the exit status with what the model expects.
"""
import collections
import os
import random
import re
import subprocess
import sys
import tempfile

INT32_MIN, INT32_MAX = -(2**31), 2**31 - 1
INT64_MIN, INT64_MAX = -(2**63), 2**63 - 1
WHITE_SPACE = b" \t\n\v\f\r"
NUMBER = re.compile(rb"[+-]?[0-9]+")
TOKEN = re.compile(rb"[^ \t\n\v\f\r]*")


def quote(token):
    text = ""
    for byte in token[:40]:
        if byte in b'"\\':
            text += "\\" + chr(byte)
        elif byte < 0x20 or byte >= 0x7F:
            text += "\\x%02x" % byte
        else:
            text += chr(byte)
    return '"' + text + ('"...' if len(token) > 40 else '"')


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


def random_token(rng):
    roll = rng.random()
    if roll < 0.005:
        return rng.choice(["abc", "-", "+", "+-1", "--1", "2147483648", "-2147483649", "9" * 45, "\x00", "\xff"])
    if roll < 0.02:
        return "%d%s" % (rng.randint(-9, 9), rng.choice(["abc", "-3", "+4", "x"]))
    if roll < 0.04:
        return str(rng.choice([INT32_MIN, INT32_MAX, 0, -1]))
    return rng.choice(["", "", "", "+", "-", "0"]) + str(rng.randint(0, 12))


def random_input(rng):
    count = rng.choice([0, 1, 2, 3, 4, 6, 10, 20, 40])
    if rng.random() < 0.85:
        count -= count % 2
    separators = [" ", " ", "   ", "\t", "\n", "\r\n", "\n\n", "\v", "\f"]
    text = rng.choice(["", "", " ", "\n"])
    for _ in range(count):
        text += random_token(rng) + rng.choice(separators)
    if text and rng.random() < 0.2:
        text = text.rstrip()
    return text.encode("latin-1")


def run(program, data):
    with tempfile.TemporaryDirectory() as directory:
        with open(os.path.join(directory, "input.txt"), "wb") as file:
            file.write(data)
        done = subprocess.run([program], cwd=directory, capture_output=True, stdin=subprocess.DEVNULL)
    return done.stdout.decode("latin-1"), done.stderr.decode("latin-1"), done.returncode


def main():
    program = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3000
    rng = random.Random(20261220)
    failed = 0
    for round_number in range(rounds):
        data = random_input(rng)
        expected, actual = expected_run(data), run(program, data)
        if expected != actual:
            failed += 1
            if failed <= 5:
                print("round %d: input %r\n  expected %r\n  actual   %r" % (round_number, data, expected, actual))
    print("%d passed, %d failed" % (rounds - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
