#!/usr/bin/env python3
"""ice_rules_test.py MSI: the package passes each validation rule of
ice_rules.py, a named case per rule, with no error and no warning but those
docs/windows.md lists with their reasons; a copy of the package broken
against each rule (one copy per rule) fails that rule. No Wine."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ice_rules  # noqa: E402

# The warnings left, as docs/windows.md gives their reasons.
KNOWN_WARNINGS = {
    "ICE61": ["this product should remove only older versions of itself"],
}

# For each rule, what breaks it in a copy of the package.
BREAKS = {
    "ICE02": ["UPDATE Component SET KeyPath = 'file_bin_vdr_exe' "
              "WHERE Component = 'component_bin_kest_conf_exe'"],
    "ICE03": ["UPDATE File SET Component_ = 'no_such_component' WHERE File = 'file_bin_vdr_exe'"],
    "ICE08": ["UPDATE Component SET ComponentId = '{8E1C5A43-2F0B-4D6E-9C71-3A5B7D2E4F60}' "
              "WHERE Component = 'EventLogSource'"],
    "ICE18": ["INSERT INTO Component (Component, ComponentId, Directory_, Attributes) "
              "VALUES ('empty_folder', '{0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9}', 'dir_lib', 0)"],
    "ICE38": ["UPDATE Component SET Directory_ = 'ProgramMenuFolder' "
              "WHERE Component = 'component_bin_kest_conf_exe'"],
    "ICE43": ["UPDATE Registry SET Root = 2 WHERE Component_ = 'StartMenuShortcut'"],
    "ICE57": ["INSERT INTO Registry (Registry, Root, `Key`, Name, Value, Component_) "
              "VALUES ('per_user', 1, 'SOFTWARE\\vandrel\\kest', 'x', '1', 'InstalledFolderRecord')"],
    "ICE60": ["INSERT INTO MsiFileHash (File_, Options, HashPart1, HashPart2, HashPart3, HashPart4) "
              "VALUES ('file_bin_vdr_exe', 0, 1, 2, 3, 4)"],
    "ICE61": ["UPDATE Property SET Value = 'INSTALLDIR;SERVER' WHERE Property = 'SecureCustomProperties'"],
    "ICE64": ["INSERT INTO Directory (Directory, Directory_Parent, DefaultDir) "
              "VALUES ('KestMenu', 'ProgramMenuFolder', 'KEST')"],
    "ICE68": ["UPDATE CustomAction SET Type = 2049 WHERE Action = 'CheckServerAddress'"],
    "ICE69": ["UPDATE Shortcut SET Target = '[#file_bin_vdr_exe]' WHERE Shortcut = 'ServerToolShortcut'"],
    "ICE77": ["UPDATE InstallExecuteSequence SET Sequence = 1450 "
              "WHERE Action = 'RestoreServerAddress'"],
    "ICE82": ["UPDATE InstallExecuteSequence SET Sequence = 1550 "
              "WHERE Action = 'RestoreServerAddress'"],
    "ICE91": ["INSERT INTO Directory (Directory, Directory_Parent, DefaultDir) "
              "VALUES ('AppDataFolder', 'TARGETDIR', '.')",
              "UPDATE Component SET Directory_ = 'AppDataFolder' "
              "WHERE Component = 'component_bin_kest_conf_exe'"],
}

passed = failed = 0


def report(ok, what, details=()):
    global passed, failed
    print(("ok: " if ok else "FAILED: ") + what, file=sys.stdout if ok else sys.stderr)
    for line in details:
        print("    " + line, file=sys.stderr)
    passed += ok
    failed += not ok


def unexpected(rule, findings):
    known = KNOWN_WARNINGS.get(rule, [])
    return [f"{kind}: {text}" for kind, text in findings
            if kind == "error" or not any(text.startswith(start) for start in known)]


msi = sys.argv[1]
tables = ice_rules.read_tables(msi)
for rule, check in ice_rules.RULES.items():
    findings = check(tables)
    statement = check.__doc__.split(":", 1)[1].split(".")[0].strip().replace("\n", " ")
    report(not unexpected(rule, findings), f"{rule} ({' '.join(statement.split())})",
           unexpected(rule, findings))
    for start in KNOWN_WARNINGS.get(rule, []):
        report(any(text.startswith(start) for _, text in findings),
               f"{rule}: the warning docs/windows.md lists, \"{start}\"")

with tempfile.TemporaryDirectory(prefix="kest-ice-") as scratch:
    for rule, queries in BREAKS.items():
        broken = os.path.join(scratch, f"{rule}.msi")
        shutil.copy(msi, broken)
        command = ["msibuild", broken]
        for query in queries:
            command += ["-q", query]
        subprocess.run(command, check=True)
        findings = unexpected(rule, ice_rules.RULES[rule](ice_rules.read_tables(broken)))
        report(bool(findings), f"{rule}: a package broken against it fails it",
               [] if findings else ["no finding"])

print(f"{passed} passed, {failed} failed")
sys.exit(1 if failed else 0)
