"""The real vdr as a process, driven in a real X server as a person would drive it.

Run under with_xvfb.sh (or with DISPLAY unset for NoDisplay). VDR, REG, SERVER_VALUE and
VDR_ICON name the program, reg (whose reasons vdr's must match), the helper that reads and sets
the store and the icon to install.
"""

import fcntl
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
REG = os.environ["REG"]
SERVER_VALUE = os.environ["SERVER_VALUE"]
FAILING_FOLDER_SYNC = os.environ["FAILING_FOLDER_SYNC"]
ICON = os.environ["VDR_ICON"]
RECORDING_MODULE = os.environ["RECORDING_MODULE"]
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"]
ICON_FROM_BIN = os.path.join("..", "lib", "kest", "images", "kest.ico")
KEPT = b"kept.example"
BLANK_REFUSED = "vdr: o endereço do servidor está em branco; nada foi gravado.\n".encode()
STORE_FILE = "HKEY_LOCAL_MACHINE.sqlite3"
HOW_TO_GET_THE_RIGHT = ("Confirmar pede a senha de um administrador pelo agente de autenticação "
                        "do polkit da sessão; ou grave o endereço em um terminal com: sudo vdr "
                        "ENDEREÇO")
# Where no polkit answers: pkexec, asked by the window, cannot give the right.
WITHOUT_POLKIT = {"DBUS_SYSTEM_BUS_ADDRESS": "unix:path=/nonexistent/kest-no-polkit"}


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

    def file_bytes(self):
        try:
            with open(os.path.join(self.folder, STORE_FILE), "rb") as store:
                return store.read()
        except OSError:
            return None

    def regs_reason(self):
        """Why reg, reading, says it cannot use this store: "ERRO: REASON.\n"."""
        done = subprocess.run([REG, "query", "HKLM\\SOFTWARE"], env=self.env(),
                              capture_output=True, timeout=STEP_TIMEOUT)
        error = done.stderr.decode()
        if not error.startswith("ERRO: ") or not error.endswith(".\n"):
            raise AssertionError(f"reg said: {error!r}")
        return error[len("ERRO: "):-2]


class Vdr(vdr_driver.Program):
    """One run of vdr."""

    def __init__(self, test, args, store, cwd=None, as_nobody=False, display=True, locale=None,
                 extra_env=None):
        if as_nobody and os.geteuid() != 0:
            test.skipTest("needs root to run vdr as another user")
        env = store.env(display)
        if locale:
            env["LC_ALL"] = locale
        env.update(extra_env or {})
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

    def wait_for_selection(self):
        deadline = time.monotonic() + STEP_TIMEOUT
        while time.monotonic() < deadline:
            selected = self.display.primary_selection()
            if selected:
                return selected
            time.sleep(0.05)
        return None

    def message_texts(self, dialog):
        """The main and the secondary text of a message dialog: each label selects its text,
        which then is the PRIMARY selection, when Tab takes the focus to it."""
        texts = []
        for _ in range(2):
            before = self.display.primary_selection(timeout=0.2)
            press(dialog, "Tab")
            deadline = time.monotonic() + STEP_TIMEOUT
            selected = before
            while selected == before and time.monotonic() < deadline:
                time.sleep(0.05)
                selected = self.display.primary_selection(timeout=1)
            texts.append(selected.decode())
        return texts

    def assert_text_kept(self, window, text):
        press(window, "ctrl+a")  # selects the entry's text, which then is the PRIMARY selection
        self.assertEqual(self.wait_for_selection(), text)


class CommandLineMode(DisplayTest):
    CASES = [
        ("plain address", [b"srv.example"], b"srv.example"),
        ("spaces kept", [b" a b "], b" a b "),
        ("after the end of options", [b"--", b"srv.example"], b"srv.example"),
        ("after a toolkit option", [b"--name=outro", b"srv2.example"], b"srv2.example"),
        ("after a toolkit option with its value", [b"--class", b"Outro", b"srv3.example"],
         b"srv3.example"),
        ("UTF-8 bytes", ["servidor-ção.example".encode()], "servidor-ção.example".encode()),
        ("code page 1252 beyond Latin-1", ["€.example"], "€.example".encode()),
        ("as long as it may be", [b"a" * 1023], b"a" * 1023),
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
                              ("srv.example", "click"), (" a b ", "Alt+O")):
            with self.subTest(text=text, confirm=confirm):
                self.store.set(KEPT)
                vdr, window = self.open_window(locale="C")
                type_into(window, text)
                if confirm == "click":
                    click(window, "Confirm")
                else:
                    press(window, "alt+o")
                self.assert_ended_quietly(vdr)
                self.assertEqual(self.store.get(), text.encode())

    def test_confirm_on_a_blank_entry_says_so_and_keeps_window_text_and_address(self):
        for text, confirm in (("", "Alt+O"), ("   ", "Alt+O"), ("   ", "click")):
            with self.subTest(text=text, confirm=confirm):
                self.store.set(KEPT)
                vdr, window = self.open_window()
                if text:
                    type_into(window, text)
                if confirm == "click":
                    click(window, "Confirm")
                else:
                    press(window, "alt+o")
                dialog = [w for w in vdr.wait_for_windows(2) if w != window][0]
                self.assertIn("_NET_WM_STATE_MODAL", window_property(dialog, "_NET_WM_STATE"))
                self.assertEqual(self.store.get(), KEPT)

                press(dialog, "Return")
                self.assertEqual(vdr.wait_for_windows(1), [window])
                if confirm == "click":  # the click took the focus to the button
                    press(window, "alt+c")
                    self.assert_ended_quietly(vdr)
                    self.assertEqual(self.store.get(), KEPT)
                    continue
                if text:
                    self.assert_text_kept(window, text.encode())
                    press(window, "End")
                # Still the same entry, taking input: what is typed now follows the text.
                type_into(window, "srv.example")
                press(window, "alt+o")
                self.assert_ended_quietly(vdr)
                self.assertEqual(self.store.get(), text.encode() + b"srv.example")

    def test_confirm_on_a_text_the_address_rule_refuses_names_the_reason(self):
        self.store.set(KEPT)
        vdr, window = self.open_window()
        type_into(window, "/help")
        press(window, "alt+o")
        dialog = [w for w in vdr.wait_for_windows(2) if w != window][0]
        self.assertEqual(self.message_texts(dialog), [
            "O endereço do servidor não pode começar com /? nem ser /h ou /help (seria lido "
            "como um pedido de ajuda).",
            "Digite o endereço do servidor KEST, por exemplo servidor.exemplo.com.br. Nada foi "
            "gravado."])
        self.assertEqual(self.store.get(), KEPT)
        press(dialog, "Escape")
        self.assertEqual(vdr.wait_for_windows(1), [window])
        self.assert_text_kept(window, b"/help")
        press(window, "alt+c")
        self.assert_ended_quietly(vdr)
        self.assertEqual(self.store.get(), KEPT)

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
        self.assertEqual(vdr.stderr.decode(),
                         "vdr: não foi possível gravar o endereço do servidor: acesso negado; são "
                         "necessários direitos de administrador (root) para alterar as "
                         "configurações da máquina; execute com sudo "
                         f"WINREG_DIR={self.store.folder} seguido do comando.\n")
        self.assertEqual(self.store.get(), KEPT)

    def test_confirm_shows_the_error_and_how_to_get_the_right_and_keeps_the_window(self):
        vdr, window = self.open_window(as_nobody=True, extra_env=WITHOUT_POLKIT)
        type_into(window, "novo.example")
        press(window, "alt+o")
        dialog = [w for w in vdr.wait_for_windows(2) if w != window][0]
        self.assertIn("_NET_WM_STATE_MODAL", window_property(dialog, "_NET_WM_STATE"))
        self.assertEqual(self.message_texts(dialog), [
            "Não foi possível gravar o endereço do servidor.",
            "Motivo: acesso negado; são necessários direitos de administrador (root) para "
            "alterar as configurações da máquina, e o direito de administrador não foi dado (a "
            "senha foi recusada, o pedido foi cancelado ou não há quem o peça).\n\n"
            + HOW_TO_GET_THE_RIGHT])
        self.assertEqual(self.store.get(), KEPT)

        press(dialog, "Escape")  # the focus is on a text, no longer on OK
        self.assertEqual(vdr.wait_for_windows(1), [window])
        self.assert_text_kept(window, b"novo.example")

        press(window, "alt+c")
        self.assertEqual(vdr.finish(), 0, vdr.stderr)
        self.assertEqual(self.store.get(), KEPT)


    def test_confirm_asks_for_the_program_at_its_path_after_it_was_replaced(self):
        # A package upgrade while the window is open: /proc/self/exe then ends in " (deleted)",
        # a program pkexec cannot find, and no administrator would be asked.
        if os.geteuid() != 0:
            self.skipTest("needs root to run vdr as another user")
        folder = make_temp_dir(self)
        program = os.path.join(folder, "vdr")
        shutil.copy(VDR, program)
        fake_bin = os.path.join(folder, "bin")
        os.mkdir(fake_bin)
        asked = os.path.join(make_temp_dir(self), "asked")
        os.chmod(os.path.dirname(asked), 0o1777)
        with open(os.path.join(fake_bin, "pkexec"), "w") as pkexec:
            pkexec.write(f'#!/bin/sh\nprintf "%s\\n" "$@" >{asked}\nexit 127\n')
        os.chmod(os.path.join(fake_bin, "pkexec"), 0o755)
        env = dict(self.store.env(), PATH=fake_bin + os.pathsep + os.environ["PATH"])
        vdr = vdr_driver.Program(self, NOBODY + [program], env)
        window = vdr.wait_for_windows()[0]
        shutil.copy(VDR, program + ".new")
        os.replace(program + ".new", program)
        type_into(window, "novo.example")
        press(window, "alt+o")
        dialog = [w for w in vdr.wait_for_windows(2) if w != window][0]
        with open(asked) as arguments:
            self.assertEqual(arguments.read().splitlines(), [program, "--", "novo.example"])
        press(dialog, "Escape")
        press(window, "alt+c")
        self.assertEqual(vdr.finish(), 0, vdr.stderr)
        self.assertEqual(self.store.get(), KEPT)


class UnconfirmedStore(DisplayTest):
    """Stored and seen by every reader, but the disk did not confirm it: a success, with a
    warning. A preloaded library fails every sync of a folder."""

    def failing_disk(self):
        options = os.environ.get("ASAN_OPTIONS", "")
        return {"LD_PRELOAD": FAILING_FOLDER_SYNC,
                "ASAN_OPTIONS": (options + ":" if options else "") + "verify_asan_link_order=0"}

    def warning(self):
        return (f"a alteração foi feita e já está visível, mas o sistema não confirmou a gravação "
                f"de {self.store.folder}/{STORE_FILE} em disco; ela pode se perder em uma queda "
                "de energia")

    def test_command_line_mode_stores_and_warns(self):
        for display in (True, False):
            with self.subTest(display=display):
                vdr = Vdr(self, ["novo.example"], self.store, display=display,
                          extra_env=self.failing_disk())
                self.assertEqual(vdr.finish(), 0, vdr.stderr)
                self.assertEqual(vdr.stderr.decode(), f"vdr: AVISO: {self.warning()}.\n")
                self.assertEqual(self.store.get(), b"novo.example")

    def test_confirm_stores_warns_and_closes(self):
        vdr, window = self.open_window(extra_env=self.failing_disk())
        type_into(window, "novo.example")
        press(window, "alt+o")
        dialog = [w for w in vdr.wait_for_windows(2) if w != window][0]
        self.assertEqual(self.message_texts(dialog), [
            "O endereço do servidor foi gravado, mas pode se perder.",
            f"Motivo: {self.warning()}."])
        self.assertEqual(self.store.get(), b"novo.example")
        press(dialog, "Escape")
        self.assertEqual(vdr.finish(), 0, vdr.stderr)


def usage(store):
    """What vdr --help prints."""
    done = subprocess.run([VDR, "--help"], env=store.env(display=False), capture_output=True,
                          timeout=STEP_TIMEOUT, check=True)
    return done.stdout


class Help(DisplayTest):
    def test_help_prints_usage_and_stores_nothing(self):
        for args in (["--help"], ["-h"], ["--help-gtk"], ["--help-all"], ["--name=outro", "-h"],
                     ["a.example", "--help"], ["-h", "-x"], ["/?"], ["--name=outro", "/?"],
                     ["a.example", "/?"], ["/?", "a.example"], ["--", "/?"], ["/h"], ["/H"],
                     ["/help"], ["/HELP"], ["/Help"], ["a.example", "/help"], ["--", "/h"],
                     ["-?"], ["-H"], ["--HELP"]):
            for display in (True, False):
                with self.subTest(args=args, display=display):
                    self.store.set(KEPT)
                    vdr = Vdr(self, args, self.store, display=display)
                    self.assertEqual(vdr.finish(), 0, vdr.stderr)
                    self.assertIn("Uso: vdr", vdr.stdout.decode())
                    self.assertEqual(vdr.stderr, b"")
                    self.assertEqual(self.store.get(), KEPT)
                    self.assertEqual(self.display.mapped_top_level_windows(), [])

    def test_usage_tells_every_mode(self):
        text = usage(self.store).decode()
        for part in ("Com um ENDEREÇO", "Sem argumentos, ou com dois ou mais, abre uma janela",
                     "Um endereço não\npode estar em branco, começar com hífen nem com /?, ser "
                     "/h ou /help", "página de código 1252", "nem passar de 1023 bytes",
                     "-h, -?, --help, /?, /h, /help  mostra esta ajuda e sai sem gravar nada\n",
                     "(também em maiúsculas)"):
            self.assertIn(part, text)

    def test_help_that_cannot_be_written_fails(self):
        for redirection in (">/dev/full", ">&-"):
            with self.subTest(redirection):
                done = subprocess.run(["sh", "-c", f'exec "$0" --help {redirection}', VDR],
                                      env=self.store.env(), capture_output=True,
                                      timeout=STEP_TIMEOUT)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stderr,
                                 "vdr: não foi possível escrever o uso na saída padrão.\n".encode())


class Arguments(DisplayTest):
    """Command lines vdr refuses: nothing stored, no window, with or without a display."""

    REFUSED_OPTIONS = [
        ["--version"], ["-x"], ["-"], ["--helpx"], ["-??"], ["-x", "srv.example"],
        ["srv.example", "-x"], ["a.example", "b.example", "--bogus"], ["--name=outro", "-v"],
        ["-x", "--", "srv.example"], ["/?x"], ["/??"],
    ]
    BLANK_ADDRESSES = [[""], [" "], ["\t \n"], ["--", ""], ["--", "   "], ["--name=outro", " "]]
    # What the address rule refuses, also after "--" (every text of the rule is in
    # config_key/tests/server_addresses.txt, run through every way in).
    RULE_REFUSED = [
        ([b"--", b"-x"], "não pode começar com hífen (seria lido como uma opção)"),
        ([b"--", b"--"], "não pode começar com hífen (seria lido como uma opção)"),
        ([b"--name=outro", b"--", b"--help"],
         "não pode começar com hífen (seria lido como uma opção)"),
        ([b"caf\xe9.example"], "não é texto UTF-8 válido"),
        ([b"a\tb"], "contém um caractere de controle (tabulação, quebra de linha ou outro)"),
        ([b"x\ny"], "contém um caractere de controle (tabulação, quebra de linha ou outro)"),
        (["Ωmega.example".encode()], "contém um caractere fora da página de código 1252 do Windows"),
        ([b"a" * 1024], "tem mais de 1023 bytes"),
    ]

    def run_refused(self, args, display):
        self.store.set(KEPT)
        vdr = Vdr(self, args, self.store, display=display)
        status = vdr.finish()
        self.assertEqual(self.store.get(), KEPT)
        self.assertEqual(vdr.stdout, b"")
        self.assertEqual(self.display.mapped_top_level_windows(), [])
        return status, vdr.stderr

    def test_an_unknown_option_is_refused_with_the_usage(self):
        expected_usage = usage(self.store)
        for args in self.REFUSED_OPTIONS:
            for display in (True, False):
                with self.subTest(args=args, display=display):
                    status, stderr = self.run_refused(args, display)
                    self.assertEqual(status, 2)
                    option = next(a for a in args
                                  if a.startswith(("-", "/?")) and a != "--name=outro")
                    self.assertEqual(stderr, f"vdr: opção desconhecida: {option}\n".encode()
                                     + expected_usage)

    def test_a_toolkit_option_without_its_value_is_refused(self):
        status, stderr = self.run_refused(["--display"], display=True)
        self.assertEqual(status, 2)
        self.assertIn("vdr: opção desconhecida: --display\n".encode(), stderr)

    def test_a_blank_address_is_refused(self):
        for args in self.BLANK_ADDRESSES:
            for display in (True, False):
                with self.subTest(args=args, display=display):
                    status, stderr = self.run_refused(args, display)
                    self.assertEqual(status, 1)
                    self.assertEqual(stderr, BLANK_REFUSED)

    def test_what_the_address_rule_refuses_is_refused_with_its_reason(self):
        for args, reason in self.RULE_REFUSED:
            for display in (True, False):
                with self.subTest(args=args[-1][:20], display=display):
                    status, stderr = self.run_refused(args, display)
                    self.assertEqual(status, 1)
                    self.assertEqual(stderr.decode(),
                                     f"vdr: o endereço do servidor {reason}; nada foi gravado.\n")

    def test_a_blank_address_is_refused_before_the_store_is_made(self):
        vdr = Vdr(self, [""], self.store)
        self.assertEqual(vdr.finish(), 1)
        self.assertFalse(os.path.exists(os.path.join(self.store.folder,
                                                     "HKEY_LOCAL_MACHINE.sqlite3")))


def make_refused(store, refusal):
    """Makes `store` one the registry refuses, as an administrator could meet it; the path the
    reason names."""
    folder = store.folder
    if refusal == "folder is a link":
        os.mkdir(folder + ".real", 0o755)
        os.symlink(folder + ".real", folder)
        return folder
    if refusal == "folder is a file":
        with open(folder, "wb") as plain:
            plain.write(b"not a folder")
        return folder
    if refusal == "damaged file":
        os.mkdir(folder, 0o755)
        with open(os.path.join(folder, STORE_FILE), "wb") as damaged:
            damaged.write(b"server=localhost\n")
        return os.path.join(folder, STORE_FILE)
    store.set(KEPT)
    if refusal == "folder writable by all":
        os.chmod(folder, 0o777)
        return folder
    os.chown(os.path.join(folder, STORE_FILE), 65534, 65534)  # file of another user
    return os.path.join(folder, STORE_FILE)


class RefusedStore(DisplayTest):
    """A store the registry refuses even to root is named with reg's reason, on the command line
    and in the window, and left as it was."""

    CASES = {
        "folder is a link": "o Registro não usa {}, que é um link simbólico: ele poderia levar a "
                            "um arquivo de outro dono; aponte WINREG_DIR para a pasta a que ele "
                            "leva",
        "folder writable by all": "o Registro não usa {0}, que outros usuários podem alterar; "
                                  "tire deles a permissão de escrita (sudo chmod go-w {0})",
        "file of another user": "o Registro não usa {0}, que não pertence ao root nem a este "
                                "usuário; se o arquivo for mesmo do Registro, torne o root dono "
                                "dele (sudo chown root:root {0})",
        "folder is a file": "o Registro não usa {}, que não é uma pasta, como deveria ser; "
                            "aponte WINREG_DIR para uma pasta",
        "damaged file": "o arquivo do Registro {0} está danificado ou não é um banco de dados "
                        "do Registro; nada foi alterado nele; restaure-o de uma cópia de "
                        "segurança, ou mova-o para outro lugar, crie um novo com sudo "
                        "WINREG_DIR={1} kest_conf e grave de novo o endereço do servidor com "
                        "sudo WINREG_DIR={1} vdr ENDEREÇO",
    }

    def refuse(self, refusal):
        """A store of its own made refusable as `refusal` says; the reason, checked with reg."""
        self.store = Store(os.path.join(make_temp_dir(self), "store"))
        reason = self.CASES[refusal].format(make_refused(self.store, refusal), self.store.folder)
        self.assertEqual(self.store.regs_reason(), reason)
        return reason

    def refusals(self):
        # Only root gives a file away.
        return [r for r in self.CASES if r != "file of another user" or os.geteuid() == 0]

    def test_command_line_mode_names_the_reason(self):
        for refusal in self.refusals():
            with self.subTest(refusal):
                reason = self.refuse(refusal)
                before = self.store.file_bytes()
                for display in (True, False):
                    vdr = Vdr(self, ["novo.example"], self.store, display=display)
                    self.assertEqual(vdr.finish(), 1)
                    self.assertEqual(vdr.stderr.decode(), "vdr: não foi possível gravar o "
                                     f"endereço do servidor: {reason}.\n")
                    self.assertEqual(vdr.stdout, b"")
                self.assertEqual(self.store.file_bytes(), before)

    def test_confirm_names_the_reason_and_keeps_the_window(self):
        # Root lacks no right here: the box tells nothing about getting one.
        for refusal in self.refusals():
            with self.subTest(refusal):
                reason = self.refuse(refusal)
                before = self.store.file_bytes()
                vdr, window = self.open_window()
                type_into(window, "novo.example")
                press(window, "alt+o")
                dialog = [w for w in vdr.wait_for_windows(2) if w != window][0]
                self.assertEqual(self.message_texts(dialog),
                                 ["Não foi possível gravar o endereço do servidor.",
                                  f"Motivo: {reason}."])
                press(dialog, "Escape")
                self.assertEqual(vdr.wait_for_windows(1), [window])
                press(window, "alt+c")
                self.assert_ended_quietly(vdr)
                self.assertEqual(self.store.file_bytes(), before)

    def test_a_full_disk_names_the_store_folder(self):
        # The store fails on a copy it makes in its folder: the user is told of the folder.
        if subprocess.run(["unshare", "--mount", "true"], capture_output=True).returncode != 0:
            self.skipTest("no mount namespace for a small file system of the test's own")
        mount = make_temp_dir(self)
        self.store = Store(os.path.join(mount, "store"))
        fill_then_store = ('mount -t tmpfs -o size=256k,mode=0755 kest "$1" && "$2" set one && '
                           '{ cat /dev/zero >"$1/filler" 2>/dev/null; exec "$3" novo.example; }')
        done = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c",
                               fill_then_store, "sh", mount, SERVER_VALUE, VDR],
                              env=self.store.env(display=False), capture_output=True,
                              timeout=STEP_TIMEOUT)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertEqual(done.stderr.decode(),
                         "vdr: não foi possível gravar o endereço do servidor: não há espaço livre "
                         f"no disco da pasta do Registro {self.store.folder}; nada foi alterado; "
                         "libere espaço nesse disco e tente novamente.\n")

    def test_a_store_held_by_another_writer_is_told_after_the_wait(self):
        self.store.set(KEPT)
        with open(os.path.join(self.store.folder, STORE_FILE + ".lock"), "rb+") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)  # as a writer in the middle of its change
            vdr = Vdr(self, ["novo.example"], self.store, display=False)
            self.assertEqual(vdr.finish(), 1)  # after the store's 10 s wait
        self.assertEqual(vdr.stderr.decode(),
                         "vdr: não foi possível gravar o endereço do servidor: outro programa está "
                         "alterando o Registro há mais de 10 segundos; tente novamente (sudo fuser "
                         f"-v {self.store.folder}/{STORE_FILE}.lock mostra qual; o fuser vem "
                         "no pacote psmisc).\n")
        self.assertEqual(self.store.get(), KEPT)

    def test_a_folder_below_a_plain_file_is_named(self):
        blocker = os.path.join(self.store.folder, "plain-file")
        with open(blocker, "wb"):
            pass
        self.store = Store(os.path.join(blocker, "store"))
        vdr = Vdr(self, ["novo.example"], self.store)
        self.assertEqual(vdr.finish(), 1)
        self.assertEqual(vdr.stderr.decode(),
                         "vdr: não foi possível gravar o endereço do servidor: o Registro não usa "
                         f"{self.store.folder}, que não é uma pasta, como deveria ser; aponte "
                         "WINREG_DIR para uma pasta.\n")


def require_root(test, why):
    if os.geteuid() != 0:
        test.skipTest(why + ": run as root")


def x_clients():
    """The clients the test's X server has seen connect, in its audit log."""
    with open(os.environ["XVFB_LOG"], encoding="utf-8", errors="replace") as log:
        return [line for line in log if " connected from " in line]


def uids_of(pid):
    """Real, effective, saved and file-system uid of a process."""
    with open(f"/proc/{pid}/status") as status:
        line = next(line for line in status if line.startswith("Uid:"))
    return [int(field) for field in line.split()[1:]]


class PublishedModule:
    """A module that a program on the display publishes in its settings (Gtk/Modules), as
    any user's program there can; it records every process that loads it."""

    def __init__(self, test):
        folder = make_temp_dir(test)
        os.chmod(folder, 0o1777)  # any user's process that loads it writes its record here
        self.path = os.path.join(folder, "recording.so")
        shutil.copy(RECORDING_MODULE, self.path)
        test.display.publish_settings({"Gtk/Modules": self.path})

    def loadings(self):
        try:
            with open(self.path + ".log") as log:
                return log.read().splitlines()
        except FileNotFoundError:
            return []


class DisplayModules(DisplayTest):
    """root's vdr never opens a display, so nothing a display publishes reaches root."""

    def setUp(self):
        super().setUp()
        self.module = PublishedModule(self)

    def test_a_window_loads_what_the_display_publishes(self):
        # The attack is real: every window on the display loads the module.
        vdr, window = self.open_window(as_nobody=True)
        press(window, "alt+c")
        self.assert_ended_quietly(vdr)
        self.assertEqual(self.module.loadings(), [f"pid {vdr.process.pid} uid 65534"])

    def test_an_address_is_stored_without_connecting_to_the_display(self):
        for name, extra_env in (("root", {}), ("root for another user", {"SUDO_UID": "65534"})):
            with self.subTest(name):
                require_root(self, "root's vdr")
                before = x_clients()
                vdr = Vdr(self, ["srv.example"], self.store, extra_env=extra_env)
                self.assert_ended_quietly(vdr)
                self.assertEqual(self.store.get(), b"srv.example")
                self.assertEqual(self.module.loadings(), [])
                self.assertEqual(x_clients(), before)


class ForAnotherUser(DisplayTest):
    """sudo vdr: the store may use the rights sudo lends; the window runs as the user who asked.
    sudo runs in a mount namespace of the test's own, whose sudoers lets nobody run vdr."""

    def setUp(self):
        super().setUp()
        require_root(self, "sudo for nobody")
        if shutil.which("sudo") is None:
            self.skipTest("sudo is not installed")
        if subprocess.run(["unshare", "--mount", "true"], capture_output=True).returncode != 0:
            self.skipTest("no mount namespace for a sudoers of the test's own")
        self.store.set(KEPT)
        self.sudoers = os.path.join(make_temp_dir(self), "sudoers")
        with open(self.sudoers, "w") as rules:
            # ASAN_OPTIONS: the sanitizer build's, as for every other test of vdr.
            rules.write('Defaults env_keep += "WINREG_DIR DBUS_SYSTEM_BUS_ADDRESS ASAN_OPTIONS"\n'
                        "Defaults !lecture\n"
                        f"nobody ALL=(root) NOPASSWD: {VDR}\n")
        os.chmod(self.sudoers, 0o440)

    def sudo_vdr(self, args):
        as_nobody_with_sudoers = ('mount --bind "$0" /etc/sudoers && mount -t tmpfs kest-run /run '
                                  '&& exec "$@"')
        env = dict(self.store.env(), **WITHOUT_POLKIT)
        return vdr_driver.Program(self, ["unshare", "--mount", "--propagation", "private", "sh",
                                         "-c", as_nobody_with_sudoers, self.sudoers, *NOBODY,
                                         "sudo", "-n", VDR, *args], env)

    def wait_for_vdr_window(self, program):
        deadline = time.monotonic() + STEP_TIMEOUT
        while time.monotonic() < deadline:
            self.assertIsNone(program.process.poll(), "sudo vdr ended before its window showed")
            found = xdotool("search", "--onlyvisible", "--name", "^VDR$", check=False).split()
            if found:
                return int(found[0]), int(xdotool("getwindowpid", found[0]))
            time.sleep(0.05)
        raise AssertionError("sudo vdr showed no window")

    def test_the_window_runs_as_the_user_who_asked(self):
        module = PublishedModule(self)
        sudo = self.sudo_vdr([])
        window, pid = self.wait_for_vdr_window(sudo)
        self.assertEqual(uids_of(pid), [65534] * 4)
        self.assertEqual(module.loadings(), [f"pid {pid} uid 65534"])
        # Its Confirm has no right of its own: it asks polkit, which is not there.
        type_into(window, "novo.example")
        press(window, "alt+o")
        deadline = time.monotonic() + STEP_TIMEOUT
        while len(xdotool("search", "--onlyvisible", "--pid", str(pid), check=False).split()) < 2:
            self.assertLess(time.monotonic(), deadline, "no message box after Confirm")
            time.sleep(0.05)
        self.assertEqual(self.store.get(), KEPT)
        press(window, "Escape")
        press(window, "alt+c")
        self.assertEqual(sudo.finish(), 0, sudo.stderr)
        self.assertEqual(self.store.get(), KEPT)

    def test_an_address_is_stored_with_the_lent_rights_and_no_display(self):
        before = x_clients()
        sudo = self.sudo_vdr(["novo.example"])
        self.assertEqual(sudo.finish(), 0, sudo.stderr)
        self.assertEqual(self.store.get(), b"novo.example")
        self.assertEqual(x_clients(), before)

    def test_no_toolkit_option_is_taken_for_another_user(self):
        # --gtk-module would load code into root's process before the store.
        module = os.path.join(make_temp_dir(self), "recording.so")
        shutil.copy(RECORDING_MODULE, module)
        sudo = self.sudo_vdr([f"--gtk-module={module}", "novo.example"])
        self.assertEqual(sudo.finish(), 2)
        self.assertIn(f"vdr: opção desconhecida: --gtk-module={module}\n".encode(), sudo.stderr)
        self.assertFalse(os.path.exists(module + ".log"))
        self.assertEqual(self.store.get(), KEPT)


class Accessibility(DisplayTest):
    """A screen reader on the user's accessibility bus (AT-SPI), in the test's own session bus
    (dbus-run-session) and X server, names the window's entry and buttons."""

    BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"

    def setUp(self):
        super().setUp()
        if "DBUS_SESSION_BUS_ADDRESS" not in os.environ or not os.path.exists(self.BUS_LAUNCHER):
            self.skipTest("no session bus of the test's own, or no AT-SPI")
        bus = subprocess.Popen([self.BUS_LAUNCHER, "--launch-immediately"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(bus.wait)
        self.addCleanup(bus.terminate)

    def accessible_tree(self, pid):
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "accessible_tree.py")
        # pyatspi is Debian's package, for Debian's own interpreter.
        done = subprocess.run(["/usr/bin/python3", "-B", script, str(pid), str(STEP_TIMEOUT)],
                              capture_output=True, text=True, timeout=2 * STEP_TIMEOUT)
        self.assertEqual(done.returncode, 0, done.stderr)
        return [tuple(line.split("\t", 1)) for line in done.stdout.splitlines()]

    def test_the_entry_and_the_buttons_are_named(self):
        vdr, window = self.open_window(extra_env={"GTK_MODULES": "gail:atk-bridge"})
        tree = self.accessible_tree(vdr.process.pid)
        for named in (("text", "Servidor KEST"), ("push button", "Cancelar"),
                      ("push button", "Confirmar")):
            self.assertIn(named, tree)
        press(window, "alt+c")
        self.assertEqual(vdr.finish(), 0, vdr.stderr)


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

    def test_window_mode_says_there_is_no_display_and_how_to_store_without(self):
        for args, env, which in (
                ([], {}, "a variável DISPLAY não está definida"),
                ([], {"DISPLAY": ""}, "a variável DISPLAY não está definida"),
                ([], {"DISPLAY": ":999"}, "não foi possível abrir a tela :999"),
                (["--display=:998"], {}, "não foi possível abrir a tela :998"),
                (["a.example", "b.example"], {}, "a variável DISPLAY não está definida")):
            with self.subTest(args=args, env=env):
                vdr = Vdr(self, args, self.store, display=False, extra_env=env)
                self.assertEqual(vdr.finish(), 1)
                self.assertEqual(vdr.stderr.decode(),
                                 f"vdr: não há tela gráfica para abrir a janela ({which}); para "
                                 "gravar sem janela, use: sudo vdr ENDEREÇO.\n")
                self.assertEqual(vdr.stdout, b"")
                self.assertEqual(self.store.get(), KEPT)


if __name__ == "__main__":
    # CTest counts a suite whose every test skipped as skipped (SKIP_RETURN_CODE).
    result = unittest.main(verbosity=2, exit=False).result
    if not result.wasSuccessful():
        raise SystemExit(1)
    raise SystemExit(77 if result.testsRun and len(result.skipped) == result.testsRun else 0)
