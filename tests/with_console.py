#!/usr/bin/env python3
"""Runs a command on a pseudo-terminal of its own, which is what gives a
program under Wine a console; copies what it shows to standard output and
exits with the command's status. --locale=NAME first: the command runs in
that locale, else in "C". Nothing is ever typed on that terminal, so
the console's input holds only what the program under test puts there."""

import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios

# The terminal's size, which Wine's console takes for its own: a line
# longer than COLUMNS wraps there.
COLUMNS = 80
ROWS = 25


def run_on_terminal(command, standard_input=None, on_shown=None, locale="C", columns=COLUMNS):
    """Runs the command on a terminal of its own, `columns` wide, with
    standard input from the file named (else the terminal), and returns its
    exit code and all it showed. on_shown(all shown so far) is called every
    tenth of a second; when it returns True, the command has shown enough
    and is killed."""
    child, terminal = pty.fork()
    if child == 0:
        fcntl.ioctl(sys.stdout.fileno(), termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, columns, 0, 0))
        # The locale asked for ("C" unless told), whatever the caller's:
        # under Wine it is the program's too, its language and code pages.
        os.environ["LC_ALL"] = locale
        for variable in ("LANG", "LANGUAGE", "LOCPATH"):
            os.environ.pop(variable, None)
        if standard_input is not None:
            os.dup2(os.open(standard_input, os.O_RDONLY), 0)
        os.execvp(command[0], command)
    status = None
    everything = b""
    while True:
        ready, _, _ = select.select([terminal], [], [], 0.1)
        shown = b""
        if ready:
            try:
                shown = os.read(terminal, 65536)
            except OSError:  # the terminal is gone with the command
                pass
            everything += shown
        if status is None and on_shown is not None and on_shown(everything):
            os.kill(child, signal.SIGKILL)
        if status is None:
            ended, status_now = os.waitpid(child, os.WNOHANG)
            if ended:
                status = status_now
        # Helpers of the command may keep the terminal open: stop once the
        # command has ended and nothing more is shown.
        if status is not None and not shown:
            return os.waitstatus_to_exitcode(status), everything


def copy_out(everything):
    if len(everything) > copy_out.copied:
        sys.stdout.buffer.write(everything[copy_out.copied:])
        sys.stdout.flush()
        copy_out.copied = len(everything)
    return False


copy_out.copied = 0


if __name__ == "__main__":
    arguments = sys.argv[1:]
    locale = "C"
    if arguments and arguments[0].startswith("--locale="):
        locale = arguments.pop(0)[len("--locale="):]
    sys.exit(run_on_terminal(arguments, on_shown=copy_out, locale=locale)[0])
