"""Drives vdr as a person would: the program as a process, its windows, keys and clicks in a
real X server (xdotool). Shared by the tests of vdr on Linux (vdr_process_test.py) and of
vdr.exe under Wine (wine_tests/vdr_exe_test.py), each giving the command that starts it.
"""

import os
import re
import subprocess
import time

STEP_TIMEOUT = 20  # seconds; sanitizer builds and Wine start several times slower


def xdotool(*args, check=True):
    # xdotool reads the text to type in the locale's encoding.
    env = dict(os.environ, LC_ALL="C.UTF-8")
    done = subprocess.run(["xdotool", *args], env=env, capture_output=True, check=check,
                          timeout=STEP_TIMEOUT)
    return done.stdout.decode()


def bind_non_ascii_keys(characters):
    """Gives each keysym a keycode of its own before the program reads the keymap."""
    keymap = subprocess.run(["xmodmap", "-pke"], capture_output=True, check=True,
                            text=True).stdout
    free = [line.split()[1] for line in keymap.splitlines() if len(line.split()) == 3]
    expressions = []
    for keycode, keysym in zip(free, characters):
        expressions += ["-e", f"keycode {keycode} = {keysym}"]
    subprocess.run(["xmodmap", *expressions], check=True, timeout=STEP_TIMEOUT)


class Program:
    """One run of `command`, ended at the end of the test that started it."""

    def __init__(self, test, command, env, cwd=None, **popen):
        popen.setdefault("stdout", subprocess.PIPE)
        popen.setdefault("stderr", subprocess.PIPE)
        self.process = subprocess.Popen(command, env=env, cwd=cwd, **popen)
        test.addCleanup(self._stop)
        self.stdout = self.stderr = None

    def _stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.communicate()

    def finish(self):
        """Waits for the end; returns the exit status and keeps the output."""
        self.stdout, self.stderr = self.process.communicate(timeout=STEP_TIMEOUT)
        return self.process.returncode

    def windows(self):
        found = xdotool("search", "--onlyvisible", "--pid", str(self.process.pid), check=False)
        return [int(w) for w in found.split()]

    def wait_for_windows(self, count=1):
        deadline = time.monotonic() + STEP_TIMEOUT
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                error = self.process.stderr.read() if self.process.stderr else b""
                raise AssertionError(f"the program ended with {self.process.returncode} before "
                                     f"its window appeared: {error!r}")
            windows = self.windows()
            if len(windows) == count:
                return windows
            time.sleep(0.05)
        raise AssertionError(f"the program did not show {count} window(s)")


def focus(window):
    xdotool("windowfocus", "--sync", str(window))


def type_into(window, text):
    focus(window)
    xdotool("type", "--delay", "20", text)


def press(window, *keys):
    focus(window)
    xdotool("key", "--delay", "20", *keys)


def window_name(window):
    return xdotool("getwindowname", str(window)).rstrip("\n")


def geometry(window):
    info = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True,
                          check=True).stdout

    def field(name):
        return int(re.search(rf"{name}:\s+(-?\d+)", info).group(1))

    return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
            field("Height"))


def screen_size():
    info = subprocess.run(["xwininfo", "-root"], capture_output=True, text=True,
                          check=True).stdout
    return (int(re.search(r"Width:\s+(\d+)", info).group(1)),
            int(re.search(r"Height:\s+(\d+)", info).group(1)))


def window_property(window, name):
    return subprocess.run(["xprop", "-id", str(window), name], capture_output=True, text=True,
                          check=True).stdout


# Buttons sit at the right end of the bottom row; points inside each, from the
# window's bottom right corner.
BUTTON_FROM_BOTTOM_RIGHT = {"Confirm": (60, 25), "Cancel": (170, 25)}


def click(window, button):
    x, y, width, height = geometry(window)
    dx, dy = BUTTON_FROM_BOTTOM_RIGHT[button]
    target = (x + width - dx, y + height - dy)
    # --sync can hang when the pointer is already there: move, then poll.
    xdotool("mousemove", str(target[0]), str(target[1]))
    deadline = time.monotonic() + STEP_TIMEOUT
    while time.monotonic() < deadline:
        where = xdotool("getmouselocation", "--shell")
        if f"X={target[0]}\n" in where and f"Y={target[1]}\n" in where:
            break
        time.sleep(0.02)
    xdotool("click", "1")
