"""One help rule for reg, vdr and kest_conf: the same switches, in any case, show each one's
usage on stdout with status 0; a switch it does not take is refused on stderr, naming it as
"opção desconhecida: X", with status 2. Neither changes anything: the store is not even made.

HELP_RULE_PROGRAMS names each program as NAME=PATH (';'-separated); the Wine tests run the
same table against vdr.exe and kest_conf.exe with a command of their own.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HELP_SWITCHES = ["-h", "-?", "--help", "/?", "/h", "/help", "-H", "--HELP", "/H", "/HELP", "/Help"]
UNKNOWN_SWITCHES = ["-x", "--version", "-??", "/?x", "--helpx"]
USAGE_STARTS = {"reg": "REG operação [parâmetros]".encode(), "vdr": b"Uso: vdr",
                "kest_conf": b"Uso: kest_conf"}
TIMEOUT = 60


class HelpRule(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="kest-help-")
        self.addCleanup(shutil.rmtree, self.scratch)
        self.store = os.path.join(self.scratch, "store")
        self.env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        self.env["WINREG_DIR"] = self.store
        self.programs = dict(p.split("=", 1) for p in os.environ["HELP_RULE_PROGRAMS"].split(";"))

    def run_program(self, path, switch):
        done = subprocess.run([path, switch], env=self.env, capture_output=True,
                              timeout=TIMEOUT)
        self.assertFalse(os.path.exists(self.store), "the store was made")
        return done

    def test_the_same_switches_are_help_everywhere(self):
        for name, path in self.programs.items():
            for switch in HELP_SWITCHES:
                with self.subTest(program=name, switch=switch):
                    done = self.run_program(path, switch)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertTrue(done.stdout.startswith(USAGE_STARTS[name]), done.stdout)
                    self.assertEqual(done.stderr, b"")

    def test_a_switch_that_is_not_an_option_is_refused_the_same_way(self):
        for name, path in self.programs.items():
            for switch in UNKNOWN_SWITCHES:
                with self.subTest(program=name, switch=switch):
                    done = self.run_program(path, switch)
                    self.assertEqual(done.returncode, 2, done.stderr)
                    self.assertEqual(done.stdout, b"")
                    self.assertIn(f"opção desconhecida: {switch}".encode(),
                                  done.stderr.splitlines()[0])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
