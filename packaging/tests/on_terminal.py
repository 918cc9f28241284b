#!/usr/bin/env python3
"""Runs a command on a pseudo-terminal of its own, as a person at a terminal
would: each time the next prompt shows up, types the answer paired with it.
Writes what the terminal showed to the transcript and exits with the command's
status, or with 124 when the command has not finished within the timeout.

usage: on_terminal.py TIMEOUT TRANSCRIPT [PROMPT ANSWER]... -- COMMAND...
"""
import os
import pty
import select
import signal
import sys
import termios
import time


def parse(argv):
    timeout, transcript, rest = float(argv[1]), argv[2], argv[3:]
    end = rest.index("--")
    pairs = rest[:end]
    if len(pairs) % 2:
        sys.exit("on_terminal.py: each PROMPT needs its ANSWER")
    dialogue = [(pairs[i].encode(), pairs[i + 1].encode()) for i in range(0, len(pairs), 2)]
    return timeout, transcript, dialogue, rest[end + 1:]


# A password prompt turns the echo off after it shows, and drops what was typed
# before (TCSAFLUSH): a person types once it is off. Other prompts keep it on.
ECHO_WAIT = 0.5  # seconds


def wait_for_no_echo(fd, until):
    while time.monotonic() < until and termios.tcgetattr(fd)[3] & termios.ECHO:
        time.sleep(0.02)


def converse(fd, deadline, dialogue):
    """What the terminal showed, and whether it ended before the deadline."""
    shown, answered_up_to = b"", 0
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            try:
                chunk = os.read(fd, 4096)
            except OSError:  # the terminal's other side closed
                return shown, True
            if not chunk:
                return shown, True
            shown += chunk
        if dialogue and dialogue[0][0] in shown[answered_up_to:]:
            prompt, answer = dialogue.pop(0)
            answered_up_to = shown.index(prompt, answered_up_to) + len(prompt)
            wait_for_no_echo(fd, min(deadline, time.monotonic() + ECHO_WAIT))
            os.write(fd, answer + b"\r")
    return shown, False


def main():
    timeout, transcript, dialogue, command = parse(sys.argv)
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(command[0], command)
    shown, ended = converse(fd, time.monotonic() + timeout, dialogue)
    with open(transcript, "wb") as out:
        out.write(shown)
    if not ended:
        os.killpg(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        sys.exit(124)
    _, status = os.waitpid(pid, 0)
    sys.exit(os.waitstatus_to_exitcode(status))


if __name__ == "__main__":
    main()
