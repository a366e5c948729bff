#!/usr/bin/env python3
"""survey.exe writing to the console, under Wine: each prompt and each
message must reach the console in one write. Wine's console shows each write
as one update of the screen, framed by hiding and showing the cursor, so a
text written byte by byte would come with a frame around every byte.

    console_writes_win32.py EMULATOR PROGRAM TABLE_SIZE ANSWERS_PER_GROUP

ANSWERS_PER_GROUP is how many answers a group takes (tests/answers.h): its
size, then one for each question."""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from with_console import run_on_terminal  # noqa: E402

CLOSING_RULE = b"-" * 57
DEADLINE = 20


def frames(shown):
    """The updates of the screen, each framed by hiding and showing the
    cursor."""
    return [frame.split(b"\x1b[?25h")[0] for frame in shown.split(b"\x1b[?25l")[1:]]


def main(emulator, program, table_size, answers_per_group):
    # A group of one person more than the table holds, refused: its prompts,
    # one message, a prompt, the report.
    group = [str(int(table_size) + 1)] + ["1"] * (int(answers_per_group) - 1)
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as answers:
        answers.write(" ".join(group) + "\n0\n")
    started = time.monotonic()

    # The writes are all there once the report is: no key need end the wait.
    def report_shown(shown):
        if time.monotonic() - started > DEADLINE:
            raise SystemExit("FAILED: no report within %d s" % DEADLINE)
        return CLOSING_RULE in shown

    try:
        _, shown = run_on_terminal([emulator, program], answers.name, report_shown)
    finally:
        os.unlink(answers.name)
    updates = frames(shown)
    failures = []
    for text in (b"Numero di persone:", b"Gruppo troppo numeroso, non registrato", CLOSING_RULE):
        if not any(text in frame for frame in updates):
            failures.append("%r came in more than one write" % text.decode())
    if failures:
        print(repr(shown))
        print("FAILED: " + "; ".join(failures))
        return 1
    print("%d writes to the console, each prompt and message whole" % len(updates))
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
