"""Prints the accessible objects of the application of one process, as a screen reader finds
them on the accessibility bus (AT-SPI): a line "ROLE<TAB>NAME" each.

usage: accessible_tree.py PID TIMEOUT
"""
import sys
import time

import pyatspi


def walk(accessible):
    yield accessible.getRoleName(), accessible.name
    for child in accessible:
        if child is not None:
            yield from walk(child)


def application(pid, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == pid and app.childCount > 0:
                return app
        time.sleep(0.1)
    sys.exit(f"accessible_tree.py: process {pid} did not reach the accessibility bus")


def main():
    for role, name in walk(application(int(sys.argv[1]), float(sys.argv[2]))):
        print(f"{role}\t{name}")


if __name__ == "__main__":
    main()
