#!/usr/bin/env python3
"""Prints a fenced code block of a Markdown file, so that a test runs or
compiles it exactly as the documentation shows it:
    doc-block.py FILE HEADING LANGUAGE [N]
the Nth (from 0) block of LANGUAGE ("sh", "c", "cpp", ...) in the section
that begins with the line HEADING ("## Python"), up to the next heading of
the same or a higher level. Fails when there is no such block."""
import sys


def blocks(path, heading, language):
    level = len(heading) - len(heading.lstrip("#"))
    found, inside, block = False, False, None
    for line in open(path, encoding="utf-8").read().split("\n"):
        if block is not None:
            if line == "```":
                yield "\n".join(block) + "\n"
                block = None
            else:
                block.append(line)
        elif line.startswith("```"):
            if inside and line[3:].strip() == language:
                block = []
        elif line.startswith("#"):
            this = len(line) - len(line.lstrip("#"))
            if line == heading:
                found = inside = True
            elif this <= level:
                inside = False
    if not found:
        sys.exit(f"{path}: no heading {heading!r}")


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    path, heading, language = sys.argv[1:4]
    index = int(sys.argv[4]) if len(sys.argv) == 5 else 0
    found = list(blocks(path, heading, language))
    if index >= len(found):
        sys.exit(f"{path}: {len(found)} {language} blocks under {heading!r}, no block {index}")
    sys.stdout.write(found[index])


main()
