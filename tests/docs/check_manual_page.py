#!/usr/bin/env python3
"""Checks a program's manual page: groff formats it without a warning, and its example is the
shipped example, with the very answer that the program gives for it and that the README shows.

Usage: check_manual_page.py PAGE EXAMPLE_DIRECTORY PROGRAM README
"""
import os
import re
import subprocess
import sys
import tempfile


def fail(message):
    print(message)
    sys.exit(1)


def unescaped(roff):
    """The text of a few lines of roff, as the reader sees it."""
    return roff.replace("\\-", "-").replace("\\e", "\\").replace("\\(dq", '"')


def main(page, example, program, readme):
    formatted = subprocess.run(["groff", "-man", "-ww", "-z", page], capture_output=True, text=True)
    if formatted.returncode != 0 or formatted.stderr:
        fail("groff warns about %s:\n%s" % (page, formatted.stderr))

    with open(page, encoding="utf-8") as file:
        examples = file.read().split(".SH EXAMPLES", 1)[-1]
    blocks = [unescaped(block) for block in re.findall(r"^\.EX\n(.*?)^\.EE$", examples, re.M | re.S)]
    if len(blocks) != 2:
        fail("%s: EXAMPLES should show an input.txt and the answer, in two .EX blocks" % page)
    shown_input, shown_answer = blocks

    with open(os.path.join(example, "input.txt"), encoding="utf-8") as file:
        shipped = file.read()
    if shown_input != shipped:
        fail("%s shows the input\n%s\nbut %s/input.txt holds\n%s" % (page, shown_input, example, shipped))

    with tempfile.TemporaryDirectory() as directory:
        with open(os.path.join(directory, "input.txt"), "w", encoding="utf-8") as file:
            file.write(shipped)
        answer = subprocess.run([os.path.abspath(program)], cwd=directory, capture_output=True, text=True).stdout
    if shown_answer.rstrip("\n") != answer.rstrip("\n"):
        fail("%s shows the answer\n%s\nbut the program prints\n%s" % (page, shown_answer, answer))

    with open(readme, encoding="utf-8") as file:
        told = file.read()
    if shown_answer not in told:
        fail("%s does not show the example's answer\n%s" % (readme, shown_answer))
    print("%s: formats cleanly, and its example matches %s and the program" % (page, example))


if __name__ == "__main__":
    main(*sys.argv[1:])
