#!/usr/bin/env python3
"""Checks a program's manual page: groff formats it without a warning, and its example is the
shipped example, with the command line and the very answer that the program gives for it and
that the README shows; and each tip after it, run by the shell, prints that answer too.

Usage: check_manual_page.py PAGE EXAMPLE_DIRECTORY PROGRAM README [RUN_TIMEOUT]

A run of the program, or of a tip, that takes longer than RUN_TIMEOUT seconds (60 unless given) is
stopped, and fails the check.
"""
import gzip
import os
import re
import signal
import subprocess
import sys
import tempfile


def fail(message):
    print(message)
    sys.exit(1)


def run(command, timeout, **options):
    """Runs `command`, capturing its output as text; where it takes more than `timeout` seconds,
    stops it, with all that it started, and fails."""
    with subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          start_new_session=True, **options) as process:
        try:
            out, err = process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.communicate()
            fail("%s: still running after %g s, so stopped" % (" ".join(command), timeout))
    return subprocess.CompletedProcess(command, process.returncode, out, err)


def unescaped(roff):
    """The text of a few lines of roff, as the reader sees it."""
    return roff.replace("\\-", "-").replace("\\e", "\\").replace("\\(dq", '"')


def main(page, example, program, readme, run_timeout="60"):
    timeout = float(run_timeout)
    formatted = subprocess.run(["groff", "-man", "-ww", "-z", page], capture_output=True, text=True)
    if formatted.returncode != 0 or formatted.stderr:
        fail("groff warns about %s:\n%s" % (page, formatted.stderr))

    with open(page, encoding="utf-8") as file:
        examples = file.read().split(".SH EXAMPLES", 1)[-1]
    shown = [unescaped(example) for example in re.findall(r"^\.EX\n(.*?)^\.EE$", examples, re.M | re.S)]
    if len(shown) < 2:
        fail("%s: EXAMPLES should show an input.txt, then the command line and the answer" % page)
    shown_input, session = shown[:2]
    command, _, shown_answer = session.partition("\n")
    name = os.path.basename(program)
    if command != "$ " + name:
        fail("%s: the answer should follow the command line \"$ %s\", not \"%s\"" % (page, name, command))

    with open(os.path.join(example, "input.txt"), encoding="utf-8") as file:
        shipped = file.read()
    if shown_input != shipped:
        fail("%s shows the input\n%s\nbut %s/input.txt holds\n%s" % (page, shown_input, example, shipped))

    with tempfile.TemporaryDirectory() as directory:
        with open(os.path.join(directory, "input.txt"), "w", encoding="utf-8") as file:
            file.write(shipped)
        answer = run([os.path.abspath(program)], timeout, cwd=directory).stdout
    if shown_answer.rstrip("\n") != answer.rstrip("\n"):
        fail("%s shows the answer\n%s\nbut the program prints\n%s" % (page, shown_answer, answer))

    # Each tip that follows is command lines that work: run by the shell in a directory that holds
    # the example under the names they give it (gzip-compressed where the name ends in .gz), they
    # print the example's answer.
    for tip in shown[2:]:
        lines = tip.splitlines()
        if not lines or not all(line.startswith("$ ") for line in lines):
            fail("%s: a tip in EXAMPLES should be command lines:\n%s" % (page, tip))
        with tempfile.TemporaryDirectory() as directory:
            for word in set(re.findall(r"[\w.-]+\.txt(?:\.gz)?", tip)) - {"input.txt"}:
                content = shipped.encode("utf-8")
                with open(os.path.join(directory, word), "wb") as file:
                    file.write(gzip.compress(content, mtime=0) if word.endswith(".gz") else content)
            path = os.path.dirname(os.path.abspath(program)) + os.pathsep + os.environ["PATH"]
            ran = run(["bash", "-e", "-o", "pipefail", "-c", "\n".join(line[2:] for line in lines)], timeout,
                      cwd=directory, env=dict(os.environ, PATH=path))
        if ran.returncode != 0 or ran.stdout != answer:
            fail("%s: the tip\n%s\nprints\n%s%s\ninstead of the answer\n%s" % (page, tip, ran.stdout, ran.stderr, answer))

    with open(readme, encoding="utf-8") as file:
        told = file.read()
    if shown_answer not in told:
        fail("%s does not show the example's answer\n%s" % (readme, shown_answer))
    print("%s: formats cleanly, and its example matches %s and the program" % (page, example))


if __name__ == "__main__":
    main(*sys.argv[1:])
