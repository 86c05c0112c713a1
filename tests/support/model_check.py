"""Compares a program with an independent model of its rules on many generated inputs.

Each round writes a random input.txt into a fresh directory, runs the program there and compares
standard output, standard error and the exit status with what the model expects.
"""
import os
import random
import subprocess
import sys
import tempfile

SEED = 20261220


def quote(data):
    """Quotes input as the programs' error messages do."""
    text = ""
    for byte in data[:40]:
        if byte in b'"\\':
            text += "\\" + chr(byte)
        elif byte < 0x20 or byte >= 0x7F:
            text += "\\x%02x" % byte
        else:
            text += chr(byte)
    return '"' + text + ('"...' if len(data) > 40 else '"')


def run(program, data):
    with tempfile.TemporaryDirectory() as directory:
        with open(os.path.join(directory, "input.txt"), "wb") as file:
            file.write(data)
        done = subprocess.run([program], cwd=directory, capture_output=True, stdin=subprocess.DEVNULL)
    return done.stdout.decode("latin-1"), done.stderr.decode("latin-1"), done.returncode


def main(random_input, expected_run):
    """Usage: SCRIPT PROGRAM [ROUNDS]. `random_input(rng)` makes the bytes of an input file and
    `expected_run(data)` gives (stdout, stderr, status) for it."""
    program = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3000
    rng = random.Random(SEED)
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
