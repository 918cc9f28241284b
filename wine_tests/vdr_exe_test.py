"""vdr.exe under Wine, driven in a real X server as a person would drive it: both modes, the
window's keys and close request, its icon, and where its text goes with and without a console.

Run by vdr_exe_test.sh, which gives it a Wine prefix, an X server and vdr.exe installed as the
installer takes it (KEST_INSTALLED). READ_VALUE, WRITE_SERVER, LAUNCHER and VOLATILE_KEY name
Windows programs of the build that read and set the registry and start vdr.exe (hidden_station,
beside the launcher, starts it where nobody sees windows); WIDGET_TEST the window's widget tree
test.
"""

import codecs
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "server_tool",
                                "tests"))
import vdr_driver  # noqa: E402
import x11  # noqa: E402
from vdr_driver import (STEP_TIMEOUT, bind_non_ascii_keys, press, type_into,  # noqa: E402
                        window_name)

INSTALLED = os.environ["KEST_INSTALLED"]
BIN = os.path.join(INSTALLED, "bin")
VDR_EXE = os.path.join(BIN, "vdr.exe")
READ_VALUE = os.environ["READ_VALUE"]
WRITE_SERVER = os.environ["WRITE_SERVER"]
LAUNCHER = os.environ["LAUNCHER"]
VOLATILE_KEY = os.environ["VOLATILE_KEY"]
HIDDEN_STATION = os.path.join(os.path.dirname(LAUNCHER), "hidden_station.exe")
HIDDEN_WAIT = 10  # seconds hidden_station lets vdr.exe run before it ends it (status 124)
WIDGET_TEST = os.environ["WIDGET_TEST"]
KEY = r"SOFTWARE\vandrel\kest\1.0.0"
KEPT = b"kept.example"
USAGE_START = "Uso: vdr [OPÇÃO DO GTK...] [ENDEREÇO]"
ADDRESSES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "config_key", "tests",
                         "server_addresses.txt")
HELP_SWITCHES = ["-h", "-?", "--help", "/?", "/h", "/help", "-H", "--HELP", "/H", "/HELP", "/Help"]
UNKNOWN_SWITCHES = ["-x", "--version", "-??", "/?x", "--helpx"]
FAILURE = "vdr: não foi possível gravar o endereço do servidor: o Registro respondeu com o erro 1021."


def wine(*args, stdin=b""):
    """One Wine program that needs no window, bounded in time, its output through files: a
    Wine program may leave a process behind that holds a pipe open."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        done = subprocess.run(["timeout", "-k", "5", str(STEP_TIMEOUT), "wine", *args],
                              input=stdin, stdout=out, stderr=err)
        out.seek(0)
        err.seek(0)
        return done.returncode, out.read(), err.read()


class Registry:
    """Wine's registry, read and set through the API by programs of the build."""

    def get(self):
        status, out, err = wine(READ_VALUE, KEY, "server")
        if status == 2:  # ERROR_FILE_NOT_FOUND
            return None
        if status != 0:
            raise AssertionError(f"read_value: {status} {err!r}")
        header, data = out.split(b"\n", 1)
        if header != f"type=1 size={len(data)}".encode() or not data.endswith(b"\0"):
            raise AssertionError(f"not one REG_SZ: {out!r}")
        return data[:-1]

    def set(self, text):
        status, _, err = wine(WRITE_SERVER, stdin=text)
        if status != 0:
            raise AssertionError(f"write_server: {status} {err!r}")

    def forget(self):
        wine("reg", "delete", r"HKLM\SOFTWARE\vandrel", "/f")

    def refuse_stores(self):
        """From here to the end of the wineserver (or forget()), every store fails."""
        self.forget()
        status, _, _ = wine(VOLATILE_KEY, r"SOFTWARE\vandrel")
        if status != 0:
            raise AssertionError(f"volatile_key: {status}")

    def as_unicode(self):
        """`server` as the registry itself holds it (UTF-16), exported by Wine's reg."""
        with tempfile.TemporaryDirectory() as folder:
            exported = os.path.join(folder, "server.reg")
            windows_path = "Z:" + exported.replace("/", "\\")
            status, _, err = wine("reg", "export", "HKLM\\" + KEY, windows_path, "/y")
            if status != 0:
                raise AssertionError(f"reg export: {status} {err!r}")
            with open(exported, encoding="utf-16") as text:
                lines = text.read().splitlines()
        values = [line for line in lines if line.startswith('"server"="')]
        if len(values) != 1:
            raise AssertionError(f"no one server value in {lines!r}")
        return values[0][len('"server"="'):-1]

    def reg_query(self):
        return wine("reg", "query", "HKLM\\" + KEY, "/v", "server")[1]


class Vdr(vdr_driver.Program):
    """One run of vdr.exe, started by Wine (no `timeout` between: the window's process must be
    the one started); its output goes to files, as for wine()."""

    def __init__(self, test, args, cwd=BIN, command=("wine", VDR_EXE)):
        self._out = tempfile.TemporaryFile()
        self._err = tempfile.TemporaryFile()
        test.addCleanup(self._out.close)
        test.addCleanup(self._err.close)
        super().__init__(test, [*command, *args], dict(os.environ), cwd, stdin=subprocess.DEVNULL,
                         stdout=self._out, stderr=self._err)

    def finish(self):
        status = self.process.wait(timeout=STEP_TIMEOUT)
        self._out.seek(0)
        self._err.seek(0)
        self.stdout, self.stderr = self._out.read(), self._err.read()
        return status


def launched(test, mode, args):
    """vdr.exe started by the launcher, as from Explorer or from a console."""
    return Vdr(test, [mode, VDR_EXE, *args], command=("wine", LAUNCHER))


class WineTest(unittest.TestCase):
    """A test with its own X connection that sees every top-level window mapped."""

    def setUp(self):
        self.registry = Registry()
        self.registry.forget()
        self.registry.set(KEPT)
        self.addCleanup(self.registry.forget)
        self.display = x11.Display()
        self.addCleanup(self.display.close)
        self.display.watch_top_level_maps()

    def open_window(self, args=(), **kwargs):
        vdr = Vdr(self, list(args), **kwargs)
        return vdr, vdr.wait_for_windows()[0]

    def assert_ended_quietly(self, vdr):
        self.assertEqual(vdr.finish(), 0, vdr.stderr)
        self.assertEqual(vdr.stderr, b"")
        self.assertEqual(vdr.stdout, b"")

    def message_box(self):
        """The one window mapped since the test began, which must be vdr's message box."""
        deadline = time.monotonic() + STEP_TIMEOUT
        while time.monotonic() < deadline:
            named = [w for w in self.display.mapped_top_level_windows()
                     if window_name(w) == "VDR"]
            if named:
                return named[0]
            time.sleep(0.05)
        raise AssertionError("no message box appeared")


class CommandLineMode(WineTest):
    # The command line reaches a Windows program in the ANSI code page, 1252 under Wine's
    # default locale: what it has is stored as that character. A program that reads with the
    # ANSI call gets the bytes of code page 1252 back; the registry holds the characters.
    CASES = [
        ("plain address", ["srv.example"], b"srv.example", "srv.example"),
        ("spaces kept", [" a b "], b" a b ", " a b "),
        ("after a toolkit option", ["--name=outro", "srv2.example"], b"srv2.example",
         "srv2.example"),
        ("after a toolkit option with its value", ["--class", "Outro", "srv3.example"],
         b"srv3.example", "srv3.example"),
        ("in code page 1252", ["servidor-ção.example"], b"servidor-\xe7\xe3o.example",
         "servidor-ção.example"),
    ]

    def test_one_argument_is_stored_without_a_window(self):
        for name, args, read_back, held in self.CASES:
            with self.subTest(name):
                vdr = Vdr(self, args)
                self.assert_ended_quietly(vdr)
                self.assertEqual(self.registry.get(), read_back)
                self.assertEqual(self.registry.as_unicode(), held)
                self.assertEqual(self.display.mapped_top_level_windows(), [])

    def test_the_address_table_as_every_way_in(self):
        # Windows' command line is UTF-16: it carries no bytes that are not UTF-8.
        # A character beyond code page 1252 would reach main() as its closest match
        # ("Ωmega" as "Omega"): vdr.exe sees the command line as given and refuses it.
        with open(ADDRESSES, "rb") as table:
            lines = [line.rstrip(b"\n") for line in table]
        for number, line in enumerate(lines, 1):
            if not line or line.startswith(b"#") or line.startswith(b"not-utf8|"):
                continue
            verdict, count, text = line.split(b"|", 2)
            address = codecs.escape_decode(text)[0].decode() * int(count)
            with self.subTest(line=number, verdict=verdict.decode()):
                self.registry.set(KEPT)
                vdr = Vdr(self, [address])
                status = vdr.finish()
                if verdict == b"accepted":
                    self.assertEqual(status, 0, vdr.stderr)
                    self.assertEqual(self.registry.get(), address.encode("cp1252"))
                else:
                    self.assertEqual(self.registry.get(), KEPT)
                    help_shown = vdr.stdout.decode().startswith(USAGE_START)
                    self.assertEqual(status != 0, not help_shown, vdr.stderr)
                self.assertEqual(self.display.mapped_top_level_windows(), [])

    def test_a_refusal_by_the_rule_names_its_reason(self):
        for args, reason in ((["--", "-x"], "não pode começar com hífen (seria lido como uma "
                                            "opção)"),
                             (["Ωmega.example"], "contém um caractere fora da página de código "
                                                 "1252 do Windows"),
                             (["a\tb"], "contém um caractere de controle (tabulação, quebra de "
                                        "linha ou outro)")):
            with self.subTest(args=args):
                vdr = Vdr(self, args)
                self.assertEqual(vdr.finish(), 1)
                self.assertEqual(vdr.stderr.decode(),
                                 f"vdr: o endereço do servidor {reason}; nada foi gravado.\n")
                self.assertEqual(self.registry.get(), KEPT)

    def test_wines_reg_shows_what_was_stored(self):
        self.assert_ended_quietly(Vdr(self, ["srv.example"]))
        self.assertEqual(self.registry.reg_query(),
                         f"\r\nHKEY_LOCAL_MACHINE\\{KEY}\r\n    server    REG_SZ    srv.example"
                         "\r\n\r\n".encode())

    def test_a_refused_store_is_reported_and_fails(self):
        self.registry.refuse_stores()
        vdr = Vdr(self, ["novo.example"])
        self.assertEqual(vdr.finish(), 1)
        self.assertEqual(vdr.stderr.decode(), FAILURE + "\n")
        self.assertEqual(vdr.stdout, b"")
        self.assertIsNone(self.registry.get())


class TextWithoutOutput(WineTest):
    """Started with no output to write to, vdr.exe finds the console it was started from, or
    else shows its text in a message box; the exit status is the same either way."""

    def test_help_on_the_given_output(self):
        for args in ([[switch] for switch in HELP_SWITCHES] +
                     [["--help-all"], ["--name=outro", "-h"], ["a.example", "/?"]]):
            with self.subTest(args=args):
                vdr = Vdr(self, args)
                self.assertEqual(vdr.finish(), 0, vdr.stderr)
                self.assertTrue(vdr.stdout.decode().startswith(USAGE_START), vdr.stdout)
                self.assertEqual(vdr.stderr, b"")
                self.assertEqual(self.display.mapped_top_level_windows(), [])
                self.assertEqual(self.registry.get(), KEPT)

    def test_a_switch_it_does_not_take_is_refused_as_everywhere(self):
        for switch in UNKNOWN_SWITCHES:
            with self.subTest(switch=switch):
                vdr = Vdr(self, [switch])
                self.assertEqual(vdr.finish(), 2)
                self.assertEqual(vdr.stderr.decode().splitlines()[0],
                                 f"vdr: opção desconhecida: {switch}")
                self.assertEqual(vdr.stdout, b"")
                self.assertEqual(self.registry.get(), KEPT)

    def test_from_a_console_the_text_lands_in_it(self):
        for args, status, text in ((["--help"], 0, USAGE_START), (["novo.example"], 1, FAILURE)):
            with self.subTest(args=args):
                self.registry.refuse_stores()
                vdr = launched(self, "console", args)
                self.assertEqual(vdr.finish(), status, vdr.stderr)
                self.assertEqual(vdr.stdout.decode().splitlines()[0], text)

    def test_from_no_console_a_message_box_shows_it(self):
        for args, status in ((["--help"], 0), (["novo.example"], 1)):
            with self.subTest(args=args):
                self.registry.refuse_stores()
                vdr = launched(self, "explorer", args)
                box = self.message_box()
                self.assertEqual(vdr.process.poll(), None)  # it waits for the person
                press(box, "Return")
                self.assertEqual(vdr.finish(), status, vdr.stderr)
                self.assertEqual(vdr.stdout, b"")


class HiddenWindowStation(WineTest):
    """Run as a service or a deployment tool running as SYSTEM runs it, in a window station
    nobody sees and with nowhere to write, vdr.exe shows no message box, which would wait for a
    click for ever: it ends at once with its exit status."""

    def run_hidden(self, args):
        status, out, err = wine(HIDDEN_STATION, str(HIDDEN_WAIT), VDR_EXE, *args)
        self.assertNotEqual(status, 124, "vdr.exe was still running: waiting for a click?")
        self.assertEqual(err, b"")
        self.assertEqual(out, b"")
        self.assertEqual(self.display.mapped_top_level_windows(), [])
        return status

    def test_a_failure_ends_with_its_status_and_no_box(self):
        for name, args in (("blank address", [" "]), ("refused store", ["novo.example"]),
                           ("unknown option", ["-x"]), ("help with nowhere to show it", ["/?"])):
            with self.subTest(name):
                if name == "refused store":
                    self.registry.refuse_stores()
                self.assertEqual(self.run_hidden(args), 2 if name == "unknown option" else 1)

    def test_no_or_several_arguments_end_with_the_usage_status_and_no_window(self):
        for args in ([], ["a.example", "b.example"]):
            with self.subTest(args=args):
                self.assertEqual(self.run_hidden(args), 2)
                self.assertEqual(self.registry.get(), KEPT)

    def test_an_address_is_stored_all_the_same(self):
        self.assertEqual(self.run_hidden(["srv.example"]), 0)
        self.assertEqual(self.registry.get(), b"srv.example")


class WindowMode(WineTest):
    @classmethod
    def setUpClass(cls):
        bind_non_ascii_keys(["ccedilla Ccedilla", "atilde Atilde"])

    def test_no_or_several_arguments_open_the_titled_window_and_store_nothing(self):
        for args in ([], ["a.example", "b.example"]):
            with self.subTest(args=args):
                vdr, window = self.open_window(args)
                self.assertEqual(window_name(window), "VDR")
                press(window, "alt+c")
                self.assert_ended_quietly(vdr)
                self.assertEqual(self.registry.get(), KEPT)

    def test_confirm_stores_the_typed_text_and_ends(self):
        # The window's text is UTF-8 and stored as those bytes, which the ANSI call gives back
        # unchanged; the registry, reading them in code page 1252, holds other characters.
        for text, held in (("srv.example:8080", "srv.example:8080"),
                           ("servidor-ção.example", "servidor-Ã§Ã£o.example")):
            with self.subTest(text=text):
                vdr, window = self.open_window()
                type_into(window, text)
                press(window, "alt+o")
                self.assert_ended_quietly(vdr)
                self.assertEqual(self.registry.get(), text.encode())
                self.assertEqual(self.registry.as_unicode(), held)

    def test_enter_neither_stores_nor_closes(self):
        vdr, window = self.open_window()
        type_into(window, "abc")
        press(window, "Return")
        type_into(window, "def")
        self.assertEqual(self.registry.get(), KEPT)
        press(window, "alt+o")
        self.assert_ended_quietly(vdr)
        self.assertEqual(self.registry.get(), b"abcdef")

    def test_cancel_and_closing_store_nothing(self):
        for how in ("Alt+C", "WM_DELETE_WINDOW"):
            with self.subTest(how):
                vdr, window = self.open_window()
                type_into(window, "novo.example")
                if how == "Alt+C":
                    press(window, "alt+c")
                else:
                    self.display.request_close(window)
                self.assert_ended_quietly(vdr)
                self.assertEqual(self.registry.get(), KEPT)

    def test_a_refused_store_shows_the_reason_and_keeps_the_window(self):
        self.registry.refuse_stores()
        vdr, window = self.open_window()
        type_into(window, "novo.example")
        press(window, "alt+o")
        dialog = [w for w in vdr.wait_for_windows(2) if w != window][0]
        press(dialog, "Return")
        self.assertEqual(vdr.wait_for_windows(1), [window])
        press(window, "alt+c")
        self.assert_ended_quietly(vdr)
        self.assertIsNone(self.registry.get())

    def test_icon_from_the_installed_place_else_wines_own(self):
        # From bin\, ..\lib\kest\images\kest.ico is the installed icon; from the prefix itself
        # that path leads nowhere, and Wine gives the window its own default icon.
        kest = ico_picture(os.path.join(INSTALLED, "lib", "kest", "images", "kest.ico"), 48)
        for cwd, has_kest_icon in ((BIN, True), (INSTALLED, False)):
            with self.subTest(cwd=cwd):
                vdr, window = self.open_window(cwd=cwd)
                icons = window_icons(window)
                self.assertTrue(icons)
                self.assertEqual(icons.get((48, 48)) == kest, has_kest_icon, list(icons))
                press(window, "alt+c")
                self.assert_ended_quietly(vdr)


def window_icons(window):
    """_NET_WM_ICON: {(width, height): [ARGB pixel, ...]}."""
    listed = subprocess.run(["xprop", "-id", str(window), "-notype", "32c", "_NET_WM_ICON"],
                            capture_output=True, text=True, check=True).stdout
    if "=" not in listed:
        return {}
    numbers = [int(n) for n in listed.split("=", 1)[1].replace(",", " ").split()]
    icons = {}
    while len(numbers) >= 2:
        width, height = numbers[:2]
        icons[(width, height)] = numbers[2:2 + width * height]
        numbers = numbers[2 + width * height:]
    return icons


def ico_picture(path, size):
    """The picture of `size` pixels in an .ico file, as _NET_WM_ICON holds it."""
    index = {16: 0, 32: 1, 48: 2}[size]
    rgba = subprocess.run(["convert", f"{path}[{index}]", "rgba:-"], capture_output=True,
                          check=True).stdout
    return [rgba[i + 3] << 24 | rgba[i] << 16 | rgba[i + 1] << 8 | rgba[i + 2]
            for i in range(0, len(rgba), 4)]


class WidgetTree(unittest.TestCase):
    """The window's widgets, their kinds, texts, mnemonics and places, as on Linux."""

    def test_widget_tree_matches_the_layout(self):
        program = os.path.join(BIN, os.path.basename(WIDGET_TEST))  # beside the DLLs
        shutil.copy(WIDGET_TEST, program)
        self.addCleanup(os.remove, program)
        status, out, err = wine(program)
        self.assertEqual(status, 0, (out + err).decode(errors="replace"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
