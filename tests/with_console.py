#!/usr/bin/env python3
"""Runs a command on a pseudo-terminal of its own, which is what gives a
program under Wine a console; copies what it shows to standard output and
exits with the command's status. Nothing is ever typed on that terminal, so
the console's input holds only what the program under test puts there."""

import os
import pty
import select
import sys


def main(command):
    child, terminal = pty.fork()
    if child == 0:
        os.execvp(command[0], command)
    status = None
    while True:
        ready, _, _ = select.select([terminal], [], [], 0.1)
        shown = b""
        if ready:
            try:
                shown = os.read(terminal, 65536)
            except OSError:  # the terminal is gone with the command
                pass
            sys.stdout.buffer.write(shown)
            sys.stdout.flush()
        if status is None:
            ended, status_now = os.waitpid(child, os.WNOHANG)
            if ended:
                status = status_now
        # Helpers of the command may keep the terminal open: stop once the
        # command has ended and nothing more is shown.
        if status is not None and not shown:
            return os.waitstatus_to_exitcode(status)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
