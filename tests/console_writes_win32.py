#!/usr/bin/env python3
"""survey.exe writing to the console, under Wine: each prompt and each
message must reach the console in one write. Wine's console shows each write
as one update of the screen, framed by hiding and showing the cursor, so a
text written byte by byte would come with a frame around every byte. A line
longer than the console is wide wraps there, within its update: it is read
as the one line written. The program runs on a console of the usual width
and on one so narrow that the message and the report's rule wrap.

    console_writes_win32.py EMULATOR PROGRAM TABLE_SIZE ANSWERS_PER_GROUP

ANSWERS_PER_GROUP is how many answers a group takes (tests/answers.h): its
size, then one for each question."""

import os
import re
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from with_console import COLUMNS, run_on_terminal  # noqa: E402

CLOSING_RULE = b"-" * 57
DEADLINE = 20
# Narrower than the message and the report's rule.
NARROW_COLUMNS = 30

# What the console shows, a piece at a time: a control sequence, a line
# break (Wine's console ends a row with CR CR LF), a carriage return, a
# byte.
PIECE = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]|\r*\n|\r|.", re.DOTALL)


def moved_to(column, piece):
    """The cursor's column after a piece shown in that column."""
    if piece == b"\r" or piece.endswith(b"\n"):
        return 0
    if piece.startswith(b"\x1b["):
        if piece.endswith(b"C"):  # forward
            return column + int(piece[2:-1] or b"1")
        if piece.endswith(b"H"):  # to a row and a column
            place = piece[2:-1].split(b";")
            return int(place[1]) - 1 if len(place) > 1 and place[1] else 0
        return column
    # A UTF-8 continuation byte is part of the character before.
    return column if piece[0] & 0xC0 == 0x80 else column + 1


def unwrapped(shown, columns):
    """What the console showed with the line breaks it made itself taken
    out: those that end a row filled to its last column."""
    kept = []
    column = 0
    for match in PIECE.finditer(shown):
        piece = match.group()
        if not (piece.endswith(b"\n") and column >= columns):
            kept.append(piece)
        column = moved_to(column, piece)
    return b"".join(kept)


HIDE_CURSOR = b"\x1b[?25l"
SHOW_CURSOR = b"\x1b[?25h"


def frames(shown):
    """The updates of the screen, each framed by hiding and showing the
    cursor."""
    return [frame.split(SHOW_CURSOR)[0] for frame in shown.split(HIDE_CURSOR)[1:]]


def without_frames(shown):
    """All the updates of the screen, one after the other."""
    return shown.replace(HIDE_CURSOR, b"").replace(SHOW_CURSOR, b"")


def unwritten_texts(emulator, program, answers, columns):
    """The program on a console `columns` wide: the number of its writes,
    what it showed and the texts that came in more than one write."""
    started = time.monotonic()

    # The writes are all there once the report is: no key need end the wait.
    def report_shown(shown):
        if time.monotonic() - started > DEADLINE:
            raise SystemExit("FAILED: no report within %d s" % DEADLINE)
        return CLOSING_RULE in without_frames(unwrapped(shown, columns))

    _, shown = run_on_terminal([emulator, program], answers, report_shown, columns=columns)
    updates = frames(unwrapped(shown, columns))
    texts = (b"Numero di persone:", b"Gruppo troppo numeroso, non registrato", CLOSING_RULE)
    return len(updates), shown, [text for text in texts if not any(text in update for update in updates)]


def main(emulator, program, table_size, answers_per_group):
    # A group of one person more than the table holds, refused: its prompts,
    # one message, a prompt, the report.
    group = [str(int(table_size) + 1)] + ["1"] * (int(answers_per_group) - 1)
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as answers:
        answers.write(" ".join(group) + "\n0\n")
    failures = []
    try:
        for columns in (COLUMNS, NARROW_COLUMNS):
            writes, shown, unwritten = unwritten_texts(emulator, program, answers.name, columns)
            if unwritten:
                print(repr(shown))
                failures += ["%r came in more than one write on %d columns" % (text.decode(), columns)
                             for text in unwritten]
            else:
                print("%d writes to a console of %d columns, each prompt and message whole" % (writes, columns))
    finally:
        os.unlink(answers.name)
    if failures:
        print("FAILED: " + "; ".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
