"""Each change of the server address as the system log receives it.

The test takes a mount namespace of its own, with a /dev of its own whose /dev/log is a datagram
socket it listens on, as the syslog daemon would; the real programs run in it as processes (the
window in a real X server: run under with_xvfb.sh). Root only: others may not mount. VDR, REG,
KEST_CONF and SERVER_VALUE name the programs and the helper that reads and sets the store.
"""

import ctypes
import os
import re
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "server_tool", "tests"))
import vdr_driver  # noqa: E402
from vdr_driver import STEP_TIMEOUT, press, type_into  # noqa: E402

VDR = os.environ["VDR"]
REG = os.environ["REG"]
KEST_CONF = os.environ["KEST_CONF"]
SERVER_VALUE = os.environ["SERVER_VALUE"]
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"]
CONFIG_KEY = "HKLM\\SOFTWARE\\vandrel\\kest\\1.0.0"
KEPT = b"kept.example"
AUTHPRIV = 10 << 3
NOTICE, INFO = 5, 6
KEY_TEXT = ("O endereço do servidor do KEST (HKEY_LOCAL_MACHINE\\SOFTWARE\\vandrel\\kest\\1.0.0, "
            "valor server)")
ROOT = "root (uid 0)"
def denied(folder):
    """Why a user may not change a store that WINREG_DIR names, as the programs say it."""
    return ("acesso negado; são necessários direitos de administrador (root) para alterar as "
            "configurações da máquina; execute com sudo WINREG_DIR=" + folder +
            " seguido do comando")
RECORD = re.compile(rb"<(\d+)>\w{3} [ \d]\d \d\d:\d\d:\d\d ([^\[]+)\[(\d+)\]: (.*)", re.S)
CLONE_NEWNS = 0x00020000

WORK = None  # the module's folder: the socket, stores, .reg files


def changed(program, who, before, after, outcome="gravado"):
    return (NOTICE, program, f"{KEY_TEXT} foi alterado por {program} a pedido de {who}. Antes: "
                             f"{before}. Depois: {after}. Resultado: {outcome}.")


def unchanged(program, who, kept, asked, outcome):
    return (INFO, program, f"{KEY_TEXT} não foi alterado por {program} a pedido de {who}. "
                           f"Continua: {kept}. Pedido: {asked}. Resultado: {outcome}.")


def store_named(folder):
    """How a record names the store of WINREG_DIR, which is not the machine's: 40 bytes of it."""
    return f" Registro em {folder[:40]}{'…' if len(folder) > 40 else ''} (WINREG_DIR)."


def mount(*args):
    subprocess.run(["mount", *args], check=True, timeout=STEP_TIMEOUT)


def mounted_below(folder):
    """Whether anything is mounted in `folder`: removing it would then remove what lies there."""
    with open("/proc/self/mountinfo", encoding="utf-8", errors="replace") as mounts:
        return any(line.split()[4].startswith(folder + "/") for line in mounts)


def enter_own_dev(work):
    """A mount namespace of this process's own, whose /dev holds the real device nodes and
    folders but, as /dev/log, only what the test puts there. False where it cannot be had."""
    libc = ctypes.CDLL(None, use_errno=True)
    if os.geteuid() != 0 or libc.unshare(CLONE_NEWNS) != 0:
        return False
    dev = os.path.join(work, "dev")
    try:
        mount("--make-rprivate", "/")
        os.mkdir(dev)
        mount("-t", "tmpfs", "-o", "mode=0755", "kest-test-dev", dev)
        fill_own_dev(dev)
    except (OSError, subprocess.SubprocessError):
        subprocess.run(["umount", "--recursive", "--lazy", dev], capture_output=True,
                       timeout=STEP_TIMEOUT)
        return False
    return True


def fill_own_dev(dev):
    """The real /dev's nodes, links and folders (bound) but its log, in `dev`, then over /dev."""
    for name in os.listdir("/dev"):
        real, own = os.path.join("/dev", name), os.path.join(dev, name)
        info = os.lstat(real)
        if name == "log":
            continue
        if stat.S_ISCHR(info.st_mode) or stat.S_ISBLK(info.st_mode):
            os.mknod(own, info.st_mode, info.st_rdev)
            os.chown(own, info.st_uid, info.st_gid)
            os.chmod(own, stat.S_IMODE(info.st_mode))
        elif stat.S_ISLNK(info.st_mode):
            os.symlink(os.readlink(real), own)
        elif stat.S_ISDIR(info.st_mode):
            os.mkdir(own)
            mount("--rbind", real, own)
    # Moved, not mounted in the work folder: removing that folder later removes no device.
    mount("--move", dev, "/dev")
    return True


def remove_work():
    if not mounted_below(WORK):
        shutil.rmtree(WORK, True)


def setUpModule():
    global WORK
    WORK = tempfile.mkdtemp(prefix="system-log-test-")
    os.chmod(WORK, 0o755)  # nobody must reach the store and the socket
    if not enter_own_dev(WORK):
        remove_work()
        raise unittest.SkipTest("needs root and a mount namespace of its own")


def tearDownModule():
    remove_work()


class Listener:
    """The syslog daemon's end of /dev/log."""

    def __init__(self, test, reading=True):
        self.path = os.path.join(WORK, "log-" + test.id().rsplit(".", 1)[-1])
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.socket.bind(self.path)
        os.chmod(self.path, 0o666)  # anyone may log
        os.symlink(self.path, "/dev/log")
        test.addCleanup(self.close)
        self.socket.setblocking(False)
        if not reading:
            fill(self.path)

    def close(self):
        self.socket.close()
        for path in ("/dev/log", self.path):
            if os.path.lexists(path):
                os.unlink(path)

    def records(self):
        """What arrived so far, as (level, identity, text): sent before the program ended."""
        found = []
        while True:
            try:
                datagram = self.socket.recv(65536)
            except BlockingIOError:
                return found
            match = RECORD.fullmatch(datagram)
            if not match:
                raise AssertionError(f"not a syslog record: {datagram!r}")
            priority = int(match.group(1))
            if priority & ~7 != AUTHPRIV:
                raise AssertionError(f"not authpriv: {datagram!r}")
            found.append((priority & 7, match.group(2).decode(), match.group(4).decode()))


def fill(path):
    """Sends to `path` until its queue takes no more, as a log that stopped reading."""
    sender = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    sender.setblocking(False)
    try:
        while True:
            sender.sendto(b"<14>filler", path)
    except BlockingIOError:
        pass
    finally:
        sender.close()


class Store:
    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="store-", dir=WORK)
        os.chmod(self.folder, 0o755)

    def env(self, display=True, **extra):
        env = dict(os.environ, **{"WINREG_DIR": self.folder, **extra})
        for variable in ("SUDO_UID", "SUDO_USER", "PKEXEC_UID"):
            if variable not in extra:
                env.pop(variable, None)
        if not display:
            env.pop("DISPLAY", None)
        return env

    def get(self):
        done = subprocess.run([SERVER_VALUE, "get"], env=self.env(), capture_output=True,
                              timeout=STEP_TIMEOUT)
        return None if done.returncode == 3 else done.stdout

    def set(self, text):
        subprocess.run([SERVER_VALUE, "set", text], env=self.env(), check=True,
                       timeout=STEP_TIMEOUT)


class RecordTest(unittest.TestCase):
    def setUp(self):
        self.store = Store()
        self.log = Listener(self)

    def run_program(self, command, display=False, as_nobody=False, **extra):
        done = subprocess.run((NOBODY if as_nobody else []) + command,
                              env=self.store.env(display, **extra), capture_output=True,
                              timeout=STEP_TIMEOUT)
        return done

    def assert_records(self, expected, done=None, folder=None):
        found = self.log.records()
        named = store_named(folder or self.store.folder)
        self.assertEqual([(level, identity, text) for level, identity, text in found],
                         [(level, identity, text + named) for level, identity, text in expected],
                         done.stderr.decode(errors="replace") if done else "")


class Vdr(RecordTest):
    def test_address_as_root_in_both_modes(self):
        for display in (True, False):
            with self.subTest(display=display):
                self.store.set(KEPT)
                done = self.run_program([VDR, "novo.example"], display=display)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stderr, b"")
                self.assert_records([changed("vdr", ROOT, '"kept.example"', '"novo.example"')])

    def test_the_person_who_asked_sudo_or_pkexec(self):
        for variables, who in (({"SUDO_UID": "65534", "SUDO_USER": "nobody"},
                                "nobody (uid 65534) por sudo"),
                               ({"PKEXEC_UID": "65534"}, "nobody (uid 65534) por pkexec"),
                               ({"SUDO_UID": "x65534"}, ROOT)):
            with self.subTest(variables=variables):
                self.store.set(KEPT)
                done = self.run_program([VDR, "novo.example"], **variables)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assert_records([changed("vdr", who, '"kept.example"', '"novo.example"')])

    def test_a_user_refused_is_named_by_uid_whatever_the_environment_says(self):
        self.store.set(KEPT)
        done = self.run_program([VDR, "novo.example"], as_nobody=True, SUDO_UID="0",
                                PKEXEC_UID="0")
        self.assertEqual(done.returncode, 1)
        self.assertEqual(self.store.get(), KEPT)
        self.assert_records([unchanged("vdr", "nobody (uid 65534)", '"kept.example"',
                                       '"novo.example"', "recusado, " + denied(self.store.folder))], done)

    def test_a_users_own_store_is_named_not_taken_for_the_machines(self):
        own = os.path.join(WORK, "own")
        os.mkdir(own)
        self.addCleanup(shutil.rmtree, own, True)
        os.chown(own, 65534, 65534)
        done = self.run_program([VDR, "novo.example"], as_nobody=True,
                                WINREG_DIR=os.path.join(own, "s"))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assert_records([changed("vdr", "nobody (uid 65534)", "nenhum", '"novo.example"')],
                            done, folder=os.path.join(own, "s"))

    def test_nothing_stored_nothing_recorded(self):
        for args in (["--help"], ["-x"], [" "]):
            with self.subTest(args=args):
                self.run_program([VDR, *args])
                self.assert_records([])


class Window(RecordTest):
    def open_window(self):
        vdr = vdr_driver.Program(self, [VDR], self.store.env(display=True))
        return vdr, vdr.wait_for_windows()[0]

    def test_confirm_records_and_cancel_does_not(self):
        self.store.set(KEPT)
        vdr, window = self.open_window()
        type_into(window, "janela.example")
        press(window, "alt+c")
        self.assertEqual(vdr.finish(), 0, vdr.stderr)
        self.assert_records([])

        vdr, window = self.open_window()
        type_into(window, "janela.example")
        press(window, "alt+o")
        self.assertEqual(vdr.finish(), 0, vdr.stderr)
        self.assertEqual(self.store.get(), b"janela.example")
        self.assert_records([changed("vdr", ROOT, '"kept.example"', '"janela.example"')])


class KestConf(RecordTest):
    def test_a_new_key_is_recorded_an_existing_one_not(self):
        done = self.run_program([KEST_CONF])
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assert_records([changed("kest_conf", ROOT, "nenhum", '"localhost"')])
        done = self.run_program([KEST_CONF])
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assert_records([])


class Reg(RecordTest):
    def reg(self, *args, **kwargs):
        done = self.run_program([REG, *args], **kwargs)
        return done

    def import_file(self, text):
        path = os.path.join(self.store.folder, "change.reg")
        with open(path, "w", encoding="utf-8") as file:
            file.write("Windows Registry Editor Version 5.00\n\n" + text)
        return self.reg("import", path)

    def test_changes_of_the_address_are_recorded(self):
        key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\vandrel\\kest\\1.0.0]\n"
        self.store.set(KEPT)
        for name, change, expected in (
                ("add", lambda: self.reg("add", CONFIG_KEY, "/v", "server", "/d", "r.example", "/f"),
                 changed("reg", ROOT, '"kept.example"', '"r.example"')),
                ("add, name in capitals", lambda: self.reg("add", CONFIG_KEY.upper(), "/v", "SERVER",
                                                          "/d", "s.example", "/f"),
                 changed("reg", ROOT, '"r.example"', '"s.example"')),
                ("import", lambda: self.import_file(key + '"server"="i.example"\n'),
                 changed("reg", ROOT, '"s.example"', '"i.example"')),
                ("copy", lambda: self.copy_from("HKLM\\SOFTWARE\\outra", "c.example"),
                 changed("reg", ROOT, '"i.example"', '"c.example"')),
                ("delete the value", lambda: self.reg("delete", CONFIG_KEY, "/v", "server", "/f"),
                 changed("reg", ROOT, '"c.example"', "nenhum")),
                ("import deleting a key above", lambda: self.import_file(
                    key + '"server"="x.example"\n\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\vandrel]\n'),
                 changed("reg", ROOT, "nenhum", "nenhum"))):
            with self.subTest(name):
                done = change()
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assert_records([expected], done)

    def test_a_key_named_with_runs_of_backslashes_is_recorded(self):
        # The store reads a run of backslashes as one: the same key, the same record.
        key = "HKLM\\SOFTWARE\\\\vandrel\\kest\\\\\\1.0.0\\"
        self.store.set(KEPT)
        for name, change, expected in (
                ("add", lambda: self.reg("add", key, "/v", "server", "/d", "r.example", "/f"),
                 changed("reg", ROOT, '"kept.example"', '"r.example"')),
                ("copy", lambda: self.copy_from("HKLM\\SOFTWARE\\outra", "c.example", key),
                 changed("reg", ROOT, '"r.example"', '"c.example"')),
                ("delete a key above", lambda: self.reg("delete", "HKLM\\SOFTWARE\\\\vandrel",
                                                        "/f"),
                 changed("reg", ROOT, '"c.example"', "nenhum"))):
            with self.subTest(name):
                done = change()
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assert_records([expected], done)
        self.assertIsNone(self.store.get())

    def test_control_bytes_arrive_escaped_and_long_values_bounded(self):
        for address, shown in ((b"a\x01b\x1b[31m\x7f\xc2\x9b.example",
                                '"a\\x01b\\x1B[31m\\x7F\\xC2\\x9B.example"'),
                               (b"caf\xe9.example", '"caf\\xE9.example"'),
                               # Its own quotes and backslashes cannot end it nor pass for escapes.
                               (b'a.example". Depois: "b\\x01',
                                '"a.example\\x22. Depois: \\x22b\\x5Cx01"'),
                               (b"k" * 5000, '"' + "k" * 160 + '… (5000 bytes ao todo)"')):
            with self.subTest(address=address[:20]):
                self.store.set(KEPT)
                # vdr refuses such addresses; reg stores any bytes.
                done = self.reg("add", CONFIG_KEY, "/v", "server", "/d", address, "/f")
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(self.store.get(), address)
                self.assert_records([changed("reg", ROOT, '"kept.example"', shown)])

    def copy_from(self, source, address, destination=CONFIG_KEY):
        self.reg("add", source, "/v", "server", "/d", address, "/f")
        self.log.records()
        return self.reg("copy", source, destination, "/f")

    def test_other_changes_are_not_recorded(self):
        self.store.set(KEPT)
        for args in (("add", CONFIG_KEY, "/v", "port", "/d", "8080", "/f"),
                     ("add", CONFIG_KEY, "/ve", "/d", "x", "/f"),
                     ("add", "HKLM\\SOFTWARE\\vandrel\\kest\\1.0.0\\sub", "/v", "server", "/d", "x",
                      "/f"),
                     ("query", CONFIG_KEY),
                     ("delete", CONFIG_KEY, "/v", "port", "/f")):
            with self.subTest(args=args):
                done = self.reg(*args)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assert_records([])
        done = self.import_file('[HKEY_LOCAL_MACHINE\\SOFTWARE\\outra]\n"server"="x"\n')
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assert_records([])
        self.assertEqual(self.store.get(), KEPT)

    def test_a_refusal_is_recorded_lower_and_a_declined_question_not_at_all(self):
        self.store.set(KEPT)
        done = self.reg("add", CONFIG_KEY, "/v", "server", "/d", "r.example", "/f", as_nobody=True)
        self.assertEqual(done.returncode, 1)
        self.assert_records([unchanged("reg", "nobody (uid 65534)", '"kept.example"',
                                       '"r.example"', "recusado, " + denied(self.store.folder))], done)
        done = subprocess.run([REG, "delete", CONFIG_KEY, "/v", "server"], input=b"n\n",
                              env=self.store.env(False), capture_output=True, timeout=STEP_TIMEOUT)
        self.assertEqual(done.returncode, 1)
        self.assert_records([])
        self.assertEqual(self.store.get(), KEPT)


class WithoutListener(unittest.TestCase):
    """No syslog daemon, or one that stopped reading: every program stores and ends as before."""

    def setUp(self):
        self.store = Store()

    def assert_stores_quietly(self, timeout=STEP_TIMEOUT, preexec_fn=None):
        for command, stored in (([KEST_CONF], b"localhost"),
                                ([VDR, "novo.example"], b"novo.example"),
                                ([REG, "add", CONFIG_KEY, "/v", "server", "/d", "r.example", "/f"],
                                 b"r.example")):
            started = time.monotonic()
            done = subprocess.run(command, env=self.store.env(False), capture_output=True,
                                  timeout=timeout, preexec_fn=preexec_fn)
            self.assertLess(time.monotonic() - started, timeout)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(done.stderr, b"")
            self.assertEqual(self.store.get(), stored)

    def test_no_dev_log(self):
        self.assertFalse(os.path.lexists("/dev/log"))
        self.assert_stores_quietly()

    def test_a_socket_nobody_listens_on(self):
        listener = Listener(self)
        listener.socket.close()
        self.assert_stores_quietly()

    def test_a_log_that_stopped_reading_holds_nothing_up_for_long(self):
        Listener(self, reading=False)
        self.assert_stores_quietly(timeout=5)

    def test_nor_when_started_with_the_alarm_signal_blocked(self):
        # The signal mask comes through sudo and exec from the user who started the program.
        Listener(self, reading=False)
        self.assert_stores_quietly(timeout=5, preexec_fn=lambda: signal.pthread_sigmask(
            signal.SIG_BLOCK, {signal.SIGALRM}))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[1:])
