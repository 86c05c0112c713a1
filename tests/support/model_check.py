"""Compares a program with an independent model of its rules on many generated inputs.

Each round writes a random input.txt into a fresh directory, runs the program there and compares
standard output, standard error and the exit status with what the model expects.
"""
import argparse
import concurrent.futures
import os
import random
import signal
import subprocess
import tempfile

SEED = 20261220


def quote(data):
    """Quotes input as the programs' error messages do."""
    text = ""
    for byte in data[:40]:
        if byte in b'"\\':
            text += "\\" + chr(byte)
        elif byte < 0x20 or byte >= 0x7F:
            text += "\\%03o" % byte
        else:
            text += chr(byte)
    return '"' + text + ('"...' if len(data) > 40 else '"')


# Inputs of at least this size are read in many pieces, on one core and on all.
LARGE = 8 << 20


def large_inputs(rng, random_input, bad_line):
    """Two inputs of many pieces, made of inputs without faults: as they are, and followed by a line
    that the program refuses."""
    parts, size = [], 0
    while size < LARGE:
        part = random_input(rng, clean=True) + b"\n"
        parts.append(part)
        size += len(part)
    data = b"".join(parts)
    return [data, data + bad_line]


class Hung(Exception):
    """A run that took longer than a run may take."""


def run(command, data, timeout):
    """Runs `command` on `data`; where it takes more than `timeout` seconds, stops it, with all that
    it started, and raises Hung."""
    with tempfile.TemporaryDirectory() as directory:
        with open(os.path.join(directory, "input.txt"), "wb") as file:
            file.write(data)
        with subprocess.Popen(command, cwd=directory, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, start_new_session=True) as process:
            try:
                out, err = process.communicate(timeout=timeout)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.communicate()
                shown = data if len(data) < 1000 else b"%d bytes" % len(data)
                raise Hung("%s on input %r: still running after %g s, so stopped"
                           % (" ".join(command), shown, timeout)) from None
    return out.decode("latin-1"), err.decode("latin-1"), process.returncode


def run_all(runs, timeout):
    """The outcome of each run, run on all the CPUs that this process may use at once; or, where a
    run hangs, None, once it has said so and no other run has started."""
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=len(os.sched_getaffinity(0)))
    try:
        return list(pool.map(lambda job: run(job[1], job[0], timeout), runs))
    except Hung as hung:
        print(hung)
        return None
    finally:
        pool.shutdown(cancel_futures=True)


def main(random_input, expected_run, bad_line):
    """Compares the program that the command line names with the model, on inputs made by
    `random_input(rng, clean)`, which makes no faults where `clean` is set, and on large inputs,
    which end in `bad_line` or not, run on one core and on all; `expected_run(data)` gives (stdout,
    stderr, status) for an input, written with "\\n" for a line end."""
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("rounds", nargs="?", type=int, default=3000)
    parser.add_argument("--launcher", default="", help="what starts the program, such as wine")
    parser.add_argument("--line-end", choices=["LF", "CRLF"], default="LF",
                        help="what the program writes at the end of a line")
    parser.add_argument("--run-timeout", type=float, default=60,
                        help="how many seconds a run may take before it is taken to hang")
    arguments = parser.parse_args()
    command = ([arguments.launcher] if arguments.launcher else []) + [os.path.abspath(arguments.program)]
    line_end = "\r\n" if arguments.line_end == "CRLF" else "\n"

    def expected_on_platform(data):
        out, err, status = expected_run(data)
        return out.replace("\n", line_end), err.replace("\n", line_end), status

    rng = random.Random(SEED)
    inputs = [random_input(rng, clean=False) for _ in range(arguments.rounds)]
    runs = [(data, command) for data in inputs]
    # On all the CPUs that the tests are given, and on the first of them alone.
    one_core = ["taskset", "-c", str(min(os.sched_getaffinity(0)))] + command
    for data in large_inputs(rng, random_input, bad_line):
        runs += [(data, command), (data, one_core)]
    # The runs are independent, so they share the cores; the inputs are drawn in order above.
    actuals = run_all(runs, arguments.run_timeout)
    if actuals is None:
        return 1
    failed = 0
    expected_for = {}
    for round_number, ((data, how), actual) in enumerate(zip(runs, actuals)):
        if data not in expected_for:
            expected_for[data] = expected_on_platform(data)
        expected = expected_for[data]
        if expected != actual:
            failed += 1
            if failed <= 5:
                shown = data if len(data) < 1000 else b"%d bytes" % len(data)
                print("round %d (%s): input %r\n  expected %r\n  actual   %r"
                      % (round_number, " ".join(how), shown, expected, actual))
    print("%d passed, %d failed" % (len(runs) - failed, failed))
    return 1 if failed else 0
