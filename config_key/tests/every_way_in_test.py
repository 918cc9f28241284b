"""The server address table (server_addresses.txt) through every way in on Linux: `vdr ADDRESS`
and `vdr -- ADDRESS` as processes, the Debian package's shell rule (stored-server.sh, which
postinst applies before it calls vdr), and a site package's configure check, whose accepted
addresses wixl then puts into a package byte for byte. Each accepts and refuses the same texts,
and the shell says vdr's reason word for word.
"""

import codecs
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

VDR = os.environ["VDR"]
REG = os.environ["REG"]
TABLE = os.environ["SERVER_ADDRESSES"]
STORED_SERVER_SH = os.environ["STORED_SERVER_SH"]
SITE_SERVER_CHECK = os.environ["SITE_SERVER_CHECK"]
KEY = r"HKLM\SOFTWARE\vandrel\kest\1.0.0"
KEPT = b"kept.example"
TIMEOUT = 60

PACKAGE_SOURCE = """<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="T" Language="1046" Codepage="1252" Version="1.0.0" Manufacturer="T"
           UpgradeCode="5B0D6A52-6C1E-4D0A-9D3E-2F3C8C7A1B10">
    <Package InstallerVersion="200" Compressed="yes"/>
    <?include site-server.wxi?>
    <Directory Id="TARGETDIR" Name="SourceDir"/>
    <Feature Id="F" Level="1"/>
  </Product>
</Wix>
"""


def table():
    with open(TABLE, "rb") as lines:
        for number, line in enumerate(lines, 1):
            line = line.rstrip(b"\n")
            if not line or line.startswith(b"#"):
                continue
            verdict, count, text = line.split(b"|", 2)
            yield number, verdict.decode(), codecs.escape_decode(text)[0] * int(count)


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, timeout=TIMEOUT, **kwargs)


class EveryWayIn(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="kest-ways-")
        self.addCleanup(shutil.rmtree, self.scratch)
        self.env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        self.env["WINREG_DIR"] = os.path.join(self.scratch, "store")

    def stored(self):
        shown = run([REG, "query", KEY, "/v", "server"], env=self.env).stdout
        return shown.split(b"    server    REG_SZ    ", 1)[1][:-2]

    def vdr(self, args):
        run([REG, "add", KEY, "/v", "server", "/d", KEPT, "/f"], env=self.env)
        done = run([VDR, *args], env=self.env)
        return done, self.stored()

    def shell_refusal(self, text):
        done = run(["sh", "-ec", '. "$0"; server_address_refusal "$1"', STORED_SERVER_SH, text])
        return done.stdout.rstrip(b"\n").decode() if done.returncode == 0 else None

    def configure(self, text):
        given = os.path.join(self.scratch, "server.txt")
        with open(given, "wb") as server:
            server.write(text)
        return run(["cmake", "-DSERVER_FILE=" + given, "-DFOLDER=" + self.scratch, "-P",
                    SITE_SERVER_CHECK]).returncode == 0

    def in_package(self):
        source = os.path.join(self.scratch, "site.wxs")
        with open(source, "w") as wxs:
            wxs.write(PACKAGE_SOURCE)
        package = os.path.join(self.scratch, "site.msi")
        run(["wixl", "-o", package, source], cwd=self.scratch, check=True)
        rows = run(["msiinfo", "export", package, "Property"], check=True).stdout
        return next(r for r in rows.split(b"\r\n") if r.startswith(b"SERVER\t"))[7:]

    def test_every_way_accepts_and_refuses_the_same_texts(self):
        for number, verdict, text in table():
            with self.subTest(line=number, verdict=verdict, text=text[:40]):
                accepted = verdict == "accepted"
                plain, stored = self.vdr([text])
                self.assertEqual(stored, text if accepted else KEPT, plain.stderr)
                help_shown = plain.stdout.startswith(b"Uso: vdr")  # for /? and --help
                self.assertEqual(plain.returncode == 0, accepted or help_shown)
                ended, stored = self.vdr(["--", text])
                self.assertEqual(stored, text if accepted else KEPT, ended.stderr)
                refusal = self.shell_refusal(text)
                self.assertEqual(refusal is None, accepted)
                if ended.returncode == 1:
                    self.assertEqual(ended.stderr.decode(),
                                     f"vdr: o endereço do servidor {refusal}; nada foi gravado.\n")
                self.assertEqual(self.configure(text), accepted)
                if accepted and shutil.which("wixl"):
                    self.assertEqual(self.in_package(), text)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
