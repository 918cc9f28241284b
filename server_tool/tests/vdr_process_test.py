"""The real vdr as a process, driven in a real X server as a person would drive it.

Run under with_xvfb.sh (or with DISPLAY unset for NoDisplay). VDR, SERVER_VALUE and
VDR_ICON name the program, the helper that reads the store and the icon to install.
"""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

import vdr_driver
import x11
from vdr_driver import (STEP_TIMEOUT, bind_non_ascii_keys, click, geometry, press, screen_size,
                        type_into, window_property, xdotool)

VDR = os.environ["VDR"]
SERVER_VALUE = os.environ["SERVER_VALUE"]
ICON = os.environ["VDR_ICON"]
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"]
ICON_FROM_BIN = os.path.join("..", "lib", "kest", "images", "kest.ico")
KEPT = b"kept.example"


def make_temp_dir(test):
    folder = tempfile.mkdtemp(prefix="vdr-test-")
    os.chmod(folder, 0o755)  # nobody must reach the store and the working folder
    test.addCleanup(shutil.rmtree, folder, True)
    return folder


class Store:
    """The registry store in a folder of its own, read and set through the registry API."""

    def __init__(self, folder):
        self.folder = folder

    def env(self, display=True):
        env = dict(os.environ, WINREG_DIR=self.folder)
        if not display:
            env.pop("DISPLAY", None)
        return env

    def get(self):
        done = subprocess.run([SERVER_VALUE, "get"], env=self.env(), capture_output=True,
                              timeout=STEP_TIMEOUT)
        if done.returncode == 3:
            return None
        if done.returncode != 0:
            raise AssertionError("server_value get: " + done.stderr.decode(errors="replace"))
        return done.stdout

    def set(self, text):
        subprocess.run([SERVER_VALUE, "set", text], env=self.env(), check=True,
                       timeout=STEP_TIMEOUT)


class Vdr(vdr_driver.Program):
    """One run of vdr."""

    def __init__(self, test, args, store, cwd=None, as_nobody=False, display=True, locale=None):
        env = store.env(display)
        if locale:
            env["LC_ALL"] = locale
        super().__init__(test, (NOBODY if as_nobody else []) + [VDR, *args], env, cwd)


class DisplayTest(unittest.TestCase):
    """A test with its own X connection that sees every top-level window mapped."""

    def setUp(self):
        self.store = Store(make_temp_dir(self))
        self.display = x11.Display()
        self.addCleanup(self.display.close)
        self.display.watch_top_level_maps()

    def open_window(self, args=(), **kwargs):
        vdr = Vdr(self, list(args), self.store, **kwargs)
        return vdr, vdr.wait_for_windows()[0]

    def assert_ended_quietly(self, vdr):
        self.assertEqual(vdr.finish(), 0, vdr.stderr)
        self.assertEqual(vdr.stderr, b"")
        self.assertEqual(vdr.stdout, b"")


class CommandLineMode(DisplayTest):
    CASES = [
        ("plain address", [b"srv.example"], b"srv.example"),
        ("empty address", [b""], b""),
        ("spaces kept", [b" a b "], b" a b "),
        ("after a toolkit option", [b"--name=outro", b"srv2.example"], b"srv2.example"),
        ("after a toolkit option with its value", [b"--class", b"Outro", b"srv3.example"],
         b"srv3.example"),
        ("UTF-8 bytes", ["servidor-ção.example".encode()], "servidor-ção.example".encode()),
        ("Latin-1 bytes", [b"caf\xe9.example"], b"caf\xe9.example"),
    ]

    def test_one_argument_is_stored_verbatim_without_a_window(self):
        for name, args, stored in self.CASES:
            with self.subTest(name):
                self.store.set(KEPT)
                vdr = Vdr(self, args, self.store)
                self.assert_ended_quietly(vdr)
                self.assertEqual(self.store.get(), stored)
                self.assertEqual(self.display.mapped_top_level_windows(), [])

    def test_icon_file_is_not_read(self):
        # A reader of a FIFO blocks until someone writes; vdr must never get there.
        prefix = make_temp_dir(self)
        os.makedirs(os.path.join(prefix, "bin"))
        os.makedirs(os.path.join(prefix, "lib", "kest", "images"))
        os.mkfifo(os.path.join(prefix, "bin", ICON_FROM_BIN))
        vdr = Vdr(self, ["srv.example"], self.store, cwd=os.path.join(prefix, "bin"))
        self.assert_ended_quietly(vdr)
        self.assertEqual(self.store.get(), b"srv.example")


class WindowMode(DisplayTest):
    @classmethod
    def setUpClass(cls):
        bind_non_ascii_keys(["ccedilla Ccedilla", "atilde Atilde"])

    def test_no_or_several_arguments_open_the_window_and_store_nothing(self):
        for args in ([], ["a.example", "b.example"], ["a.example", "b.example", "c.example"]):
            with self.subTest(args=args):
                self.store.set(KEPT)
                vdr, window = self.open_window(args)
                self.assertEqual(self.display.mapped_top_level_windows(), [window])
                press(window, "alt+c")
                self.assert_ended_quietly(vdr)
                self.assertEqual(self.store.get(), KEPT)

    def test_confirm_stores_the_typed_text_and_ends(self):
        # The entry opens empty although a value is stored: only the typed text is stored.
        # vdr runs with an ASCII charset: converting the typed text to it would fail.
        for text, confirm in (("srv.example:8080", "Alt+O"), ("servidor-ção.example", "Alt+O"),
                              ("srv.example", "click"), ("", "Alt+O")):
            with self.subTest(text=text, confirm=confirm):
                self.store.set(KEPT)
                vdr, window = self.open_window(locale="C")
                if text:
                    type_into(window, text)
                if confirm == "click":
                    click(window, "Confirm")
                else:
                    press(window, "alt+o")
                self.assert_ended_quietly(vdr)
                self.assertEqual(self.store.get(), text.encode())

    def test_enter_neither_stores_nor_closes(self):
        self.store.set(KEPT)
        vdr, window = self.open_window()
        type_into(window, "abc")
        press(window, "Return")
        # Still open and still taking input: what follows Enter lands in the same entry.
        type_into(window, "def")
        self.assertEqual(self.store.get(), KEPT)
        press(window, "alt+o")
        self.assert_ended_quietly(vdr)
        self.assertEqual(self.store.get(), b"abcdef")

    def test_cancel_and_closing_store_nothing(self):
        for how in ("Alt+C", "click", "WM_DELETE_WINDOW"):
            with self.subTest(how):
                self.store.set(KEPT)
                vdr, window = self.open_window()
                type_into(window, "novo.example")
                if how == "Alt+C":
                    press(window, "alt+c")
                elif how == "click":
                    click(window, "Cancel")
                else:
                    self.display.request_close(window)
                self.assert_ended_quietly(vdr)
                self.assertEqual(self.store.get(), KEPT)

    def test_window_is_centred_titled_and_of_fixed_size(self):
        vdr, window = self.open_window()
        x, y, width, height = geometry(window)
        screen_width, screen_height = screen_size()
        self.assertEqual((width, height), (312, 137))
        self.assertAlmostEqual(x, (screen_width - width) // 2, delta=1)
        self.assertAlmostEqual(y, (screen_height - height) // 2, delta=1)
        hints = window_property(window, "WM_NORMAL_HINTS")
        self.assertIn("minimum size: 312 by 137", hints)
        self.assertIn("maximum size: 312 by 137", hints)
        self.assertEqual(xdotool("getwindowname", str(window)), "VDR\n")
        press(window, "alt+c")
        self.assert_ended_quietly(vdr)

    def test_icon_from_the_installed_place_else_none(self):
        for case, icon_has in (("installed icon", True), ("no icon file", False),
                               ("not an image", False)):
            with self.subTest(case):
                prefix = make_temp_dir(self)
                os.makedirs(os.path.join(prefix, "bin"))
                images = os.path.join(prefix, "lib", "kest", "images")
                os.makedirs(images)
                if case == "installed icon":
                    shutil.copy(ICON, images)
                elif case == "not an image":
                    with open(os.path.join(images, "kest.ico"), "wb") as damaged:
                        damaged.write(b"\0\0\1\0garbage")
                vdr, window = self.open_window(cwd=os.path.join(prefix, "bin"))
                icon = window_property(window, "_NET_WM_ICON")
                self.assertEqual("not found" not in icon, icon_has, icon)
                press(window, "alt+c")
                self.assert_ended_quietly(vdr)


class UnwritableStore(DisplayTest):
    """An ordinary user may not change the machine-wide settings."""

    def setUp(self):
        super().setUp()
        self.store.set(KEPT)  # root's store: folder 755, file 644

    def test_command_line_mode_reports_and_fails(self):
        vdr = Vdr(self, ["novo.example"], self.store, as_nobody=True)
        self.assertEqual(vdr.finish(), 1)
        lines = vdr.stderr.decode().splitlines()
        self.assertEqual(len(lines), 1, vdr.stderr)
        self.assertIn("não foi possível gravar o endereço do servidor", lines[0])
        self.assertIn("acesso negado", lines[0])
        self.assertEqual(self.store.get(), KEPT)

    def test_confirm_shows_the_error_and_keeps_the_window_and_text(self):
        vdr, window = self.open_window(as_nobody=True)
        type_into(window, "novo.example")
        press(window, "alt+o")
        dialog = [w for w in vdr.wait_for_windows(2) if w != window][0]
        self.assertIn("_NET_WM_STATE_MODAL", window_property(dialog, "_NET_WM_STATE"))
        self.assertEqual(self.store.get(), KEPT)

        press(dialog, "Return")
        self.assertEqual(vdr.wait_for_windows(1), [window])
        press(window, "ctrl+a")  # selects the entry's text, which then is the PRIMARY selection
        self.assertEqual(self.wait_for_selection(), b"novo.example")

        press(window, "alt+c")
        self.assertEqual(vdr.finish(), 0, vdr.stderr)
        self.assertEqual(self.store.get(), KEPT)

    def wait_for_selection(self):
        deadline = time.monotonic() + STEP_TIMEOUT
        while time.monotonic() < deadline:
            selected = self.display.primary_selection()
            if selected:
                return selected
            time.sleep(0.05)
        return None


class Help(DisplayTest):
    def test_help_prints_usage_and_stores_nothing(self):
        for args in (["--help"], ["-h"], ["--help-gtk"], ["--help-all"], ["--name=outro", "-h"]):
            for display in (True, False):
                with self.subTest(args=args, display=display):
                    self.store.set(KEPT)
                    vdr = Vdr(self, args, self.store, display=display)
                    self.assertEqual(vdr.finish(), 0, vdr.stderr)
                    self.assertIn("Uso: vdr", vdr.stdout.decode())
                    self.assertEqual(vdr.stderr, b"")
                    self.assertEqual(self.store.get(), KEPT)
                    self.assertEqual(self.display.mapped_top_level_windows(), [])


class NoDisplay(unittest.TestCase):
    """Scripts, installers and remote shells run vdr without any X display."""

    def setUp(self):
        self.store = Store(make_temp_dir(self))
        self.store.set(KEPT)

    def test_command_line_mode_stores_all_the_same(self):
        for args in (["srv.example"], ["--name=outro", "srv.example"]):
            with self.subTest(args=args):
                vdr = Vdr(self, args, self.store, display=False)
                self.assertEqual(vdr.finish(), 0, vdr.stderr)
                self.assertEqual(vdr.stderr, b"")
                self.assertEqual(self.store.get(), b"srv.example")

    def test_command_line_mode_reports_a_refused_store(self):
        vdr = Vdr(self, ["novo.example"], self.store, as_nobody=True, display=False)
        self.assertEqual(vdr.finish(), 1)
        lines = vdr.stderr.decode().splitlines()
        self.assertEqual(len(lines), 1, vdr.stderr)
        self.assertIn("acesso negado", lines[0])
        self.assertEqual(self.store.get(), KEPT)

    def test_window_mode_fails_as_the_toolkit_does(self):
        vdr = Vdr(self, [], self.store, display=False)
        self.assertEqual(vdr.finish(), 1)
        self.assertIn(b"cannot open display", vdr.stderr)
        self.assertEqual(self.store.get(), KEPT)


if __name__ == "__main__":
    unittest.main(verbosity=2)
